// Drawings whose cost follows what they draw, not their size: an SVG of many circles each
// covering the whole picture, and small PDFs whose one page makes millions of fills. Shared by
// the isolated decoder's tests, the tray's and the program tests.
#pragma once

#include <QByteArray>
#include <QList>
#include <zlib.h>

namespace DrawnBombs {

// `circles` translucent circles as large as the picture: about 60 bytes each.
inline QByteArray svg(int circles, const QByteArray &colour = "#2a6")
{
    QByteArray text = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"512\" height=\"512\">\n";
    text.reserve(circles * 64 + 128);
    for (int i = 0; i < circles; ++i)
        text += "<circle cx=\"" + QByteArray::number(i % 512) + "\" cy=\"256\" r=\"400\" fill=\"" + colour
            + "\" fill-opacity=\".1\"/>\n";
    return text + "</svg>\n";
}

// A simple SVG: a green square on white, `side` px.
inline QByteArray plainSvg(int side = 64)
{
    const QByteArray n = QByteArray::number(side);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + n + "\" height=\"" + n + "\"><rect width=\"" + n
        + "\" height=\"" + n + "\" fill=\"#20c040\"/></svg>\n";
}

// A PDF file of these objects (numbered from 1, the catalogue first) with its cross-reference
// table.
inline QByteArray pdfOf(const QList<QByteArray> &objects)
{
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// A PDF of one page of `width` × `height` points whose contents (deflated) are `fills`
// small filled rectangles.
inline QByteArray pdf(int fills, int width = 200, int height = 200)
{
    QByteArray contents;
    contents.reserve(qsizetype(fills) * 14);
    for (int i = 0; i < fills; ++i)
        contents += "0 0 1 1 re f\n";
    uLongf size = compressBound(uLong(contents.size()));
    QByteArray deflated(qsizetype(size), '\0');
    compress2(reinterpret_cast<Bytef *>(deflated.data()), &size, reinterpret_cast<const Bytef *>(contents.constData()),
        uLong(contents.size()), Z_BEST_COMPRESSION);
    deflated.resize(qsizetype(size));
    const QList<QByteArray> objects {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(width) + ' ' + QByteArray::number(height)
            + "] /Contents 4 0 R >>",
        "<< /Length " + QByteArray::number(deflated.size()) + " /Filter /FlateDecode >>\nstream\n" + deflated
            + "\nendstream",
    };
    return pdfOf(objects);
}

// A PDF of a few kilobytes whose page makes fanout^depth fills: form XObjects each drawing the
// one below `fanout` times.
inline QByteArray nestedPdf(int depth = 8, int fanout = 10)
{
    QList<QByteArray> objects {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    };
    const int firstForm = 5; // after the page (3) and its contents (4)
    QByteArray draws;
    for (int i = 0; i < fanout; ++i)
        draws += "/P Do\n";
    objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /XObject << /P "
            + QByteArray::number(firstForm + depth) + " 0 R >> >> >>";
    objects << "<< /Length 5 >>\nstream\n/P Do\nendstream";
    const QByteArray fill = "0 0 200 200 re f\n";
    objects << "<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] /Length " + QByteArray::number(fill.size())
            + " >>\nstream\n" + fill + "endstream";
    for (int level = 1; level <= depth; ++level) {
        objects << "<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << /XObject << /P "
                + QByteArray::number(firstForm + level - 1) + " 0 R >> >> /Length " + QByteArray::number(draws.size())
                + " >>\nstream\n" + draws + "endstream";
    }
    return pdfOf(objects);
}

} // namespace DrawnBombs
