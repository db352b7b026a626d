# The Qt-free core: pixel kernels, bitmaps and their codecs, the text and place database readers and
# the projection. One list, read by the main build (skarnel_core) and by the fuzz build, so the fuzz
# targets test exactly what the program links. A file belongs here when it includes nothing from Qt
# and nothing from app/; the core library's own link line (JPEG only) enforces the first.
set(SKARNEL_CORE_SOURCES
    src/platform/BmpFile.cpp
    src/platform/Files.cpp
    src/platform/StrToInt.cpp
    src/platform/TBitmap.cpp
    src/platform/TJPEGImage.cpp
    src/platform/TextFile.cpp
    src/platform/Utf8.cpp
    src/view/Color.cpp
    src/view/ColorKernels.cpp
    src/view/ColorKernelsSsse3.cpp
    src/locations/LocationReader.cpp
    src/locations/Projection.cpp)
get_filename_component(skarnel_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
list(TRANSFORM SKARNEL_CORE_SOURCES PREPEND "${skarnel_root}/")
