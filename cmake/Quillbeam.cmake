# Shared build rules: warnings, sanitizers, precompiled Qt headers and
# folder-globbed libraries, so adding a source file never needs a CMake edit.

function(qb_target_defaults target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter ${QB_SANITIZE_FLAGS})
    # Test programs link qbbase whole; only the libraries they really use are loaded.
    target_link_options(${target} PRIVATE ${QB_SANITIZE_FLAGS} -Wl,--as-needed)
endfunction()

# qb_glob_sources(<out-var> <dir>...): every .cpp/.h under the folders.
function(qb_glob_sources out)
    set(files)
    foreach(dir ${ARGN})
        file(GLOB_RECURSE found CONFIGURE_DEPENDS
            ${dir}/*.cpp ${dir}/*.h ${dir}/*.c)
        list(APPEND files ${found})
    endforeach()
    set(${out} ${files} PARENT_SCOPE)
endfunction()

set(QB_PCH_HEADERS
    <QtCore/QObject> <QtCore/QString> <QtCore/QList> <QtCore/QHash> <QtCore/QVariant>
    <QtCore/QJsonValue> <QtCore/QDateTime> <functional> <memory> <optional> <vector>)
set(QB_PCH_UI_HEADERS ${QB_PCH_HEADERS} <QtGui/QPainter> <QtWidgets/QWidget>)
