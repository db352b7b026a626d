# The Qt-free core is every source in its folders, lowest first: the run-time stand-ins (platform/),
# the zoom kernels and decisions (view/), the places (locations/) and the opening of a world on top
# of them (world/: the start-up work that decodes the map, makes level 0 and reads the places without
# a window). One list, read by the main build (skarnel_core) and by the fuzz build, so the fuzz
# targets test exactly what the program links. A file in these folders includes nothing from Qt and
# nothing outside them, and only its own folder and those below it: the core library's compile line
# has no Qt include folder, and tests/layers checks the include graph.
# It sets SKARNEL_CORE_DIRS (the folders, under src/), SKARNEL_CORE_SOURCES (their .cpp files) and
# SKARNEL_CORE_INCLUDE_DIR (src/, which the core's includes are relative to), and nothing else.
cmake_path(SET SKARNEL_CORE_INCLUDE_DIR NORMALIZE "${CMAKE_CURRENT_LIST_DIR}/../src")
set(SKARNEL_CORE_DIRS platform view locations world)
block(PROPAGATE SKARNEL_CORE_SOURCES)
    set(SKARNEL_CORE_SOURCES)
    foreach(dir IN LISTS SKARNEL_CORE_DIRS)
        file(GLOB dir_sources CONFIGURE_DEPENDS "${SKARNEL_CORE_INCLUDE_DIR}/${dir}/*.cpp")
        list(APPEND SKARNEL_CORE_SOURCES ${dir_sources})
    endforeach()
endblock()
