// A look at JSON text before it is parsed, in one pass that allocates nothing: how many values
// it holds and how deeply they nest, so that text whose tree would cost far more memory than its
// bytes is refused before the tree is built. Bare numbers beyond a double's range (valid JSON,
// which Qt's parser refuses, and with them the whole text) are rewritten in place first.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>
#include <functional>

namespace JsonBounds {

struct Shape
{
    // Every string (keys included), number, literal, array and object.
    qint64 values = 0;
    // The deepest nesting of arrays and objects.
    int depth = 0;
    // Numbers too large for a double, now null; numbers too small for one, now 0.
    qint64 outOfRange = 0;
};

// Whether a key of the top-level object (as its bytes stand in the text) is wanted.
using KeyFilter = std::function<bool(QByteArrayView key)>;

// Measures `text` and rewrites its out-of-range numbers, each in its own place (padded with
// blanks), so that the text keeps its length and every other byte. With `keepTopLevelKey`, the
// values of the top-level keys it refuses are written over with null the same way, so a reader
// that needs a few keys never builds the others.
Shape measureAndMendNumbers(QByteArray &text, const KeyFilter &keepTopLevelKey = {});

// The values and depth alone, read in place (outOfRange stays 0): what a text would measure
// once mended, since mending changes no count.
Shape measure(QByteArrayView text);

} // namespace JsonBounds
