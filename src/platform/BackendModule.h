// Heavy libraries (Qt Multimedia, OpenCV, dlib, Tesseract, PocketSphinx, Poppler) live in
// modules of their own under lib/quillbeam/ beside the program's folder (build or install tree),
// loaded the first time a feature needs one: mapped at start, they and their hundreds of
// dependencies cost the program most of its resident size. A module exports one function,
// kEntry, returning its backend: an object of the family's interface that lives as long as the
// process (modules are never unloaded). Only Qt and standard types cross the boundary.
#pragma once

#include <QString>

namespace BackendModule {

inline constexpr auto kEntry = "quillbeamModule";

// lib/quillbeam, beside the folder of the running executable.
QString folder();

// The backend of module `name` ("camera" is lib/quillbeam/quillbeam-camera.so), loaded on the
// first call; null when it cannot be loaded, which is logged once. Thread-safe.
void *load(const QString &name);

template<class Backend> Backend *load()
{
    return static_cast<Backend *>(load(QString::fromLatin1(Backend::kModule)));
}

} // namespace BackendModule
