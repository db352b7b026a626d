# What every C++ target of the project is compiled with, shared by the main build and the fuzz
# build (fuzz/) so the fuzz targets see the code as the program does: C++20 without compiler
# extensions, and the interface target skarnel_options with the warnings and the sanitizers of the
# SKARNEL_* options below, which a target takes by linking it.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

option(SKARNEL_WERROR "Treat warnings as errors" OFF)
option(SKARNEL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(SKARNEL_TSAN "Build with ThreadSanitizer (the tests that start threads)" OFF)

add_library(skarnel_options INTERFACE)
target_compile_options(
    skarnel_options
    INTERFACE -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Woverloaded-virtual
              -Wpedantic -Wimplicit-fallthrough $<$<BOOL:${SKARNEL_WERROR}>:-Werror>)
if(SKARNEL_SANITIZE)
    target_compile_options(skarnel_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=undefined
                                                     -fno-omit-frame-pointer)
    target_link_options(skarnel_options INTERFACE -fsanitize=address,undefined)
endif()
if(SKARNEL_TSAN)
    if(SKARNEL_SANITIZE)
        message(FATAL_ERROR "ThreadSanitizer cannot be combined with AddressSanitizer")
    endif()
    # Whole stacks in the reports: no frame dropped by a tail call.
    target_compile_options(skarnel_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer
                                                     -fno-optimize-sibling-calls)
    target_link_options(skarnel_options INTERFACE -fsanitize=thread)
endif()
