# The same program built for 64-bit Windows. It is not the product: it exists
# so the Windows build's behaviour can be tested under 64-bit Wine on machines
# that cannot run 32-bit code. On 64-bit Windows a 64-bit program sees the
# registry, Program Files and the shell as the 32-bit program sees them on
# 32-bit Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
# The "-posix" compilers: their C++ library has std::mutex, which GoogleTest
# in the conformance suite needs (the "-win32" ones of this GCC lack it). The
# program itself uses no threads and links no C++ library, so it is the same.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(KESTROVA_WINE_ARCH 64)
