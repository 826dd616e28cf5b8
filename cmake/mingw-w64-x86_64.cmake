# Cross-builds for 64-bit Windows with Debian's MinGW-w64 (the POSIX-thread flavour, which std::thread
# needs). QUIZHOST_WINDOWS_PREFIX names the folder where tools/build-windows.sh installed the
# libraries built for Windows (pugixml, libzip, googletest); they are found there before anything else.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MINGW_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)

set(QUIZHOST_WINDOWS_PREFIX "" CACHE PATH "folder holding the libraries built for Windows")
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET} ${QUIZHOST_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs link the C and C++ runtime, winpthread and every library statically, so that the .exe runs
# without DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Built programs run under Wine (tools/wine-run.sh keeps a private prefix in the build folder).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run.sh)
