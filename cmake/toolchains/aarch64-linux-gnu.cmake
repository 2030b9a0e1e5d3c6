# The arm64 (aarch64) Linux build from an x86-64 Debian machine, with Debian's cross compiler and
# the arm64 libraries installed beside the native ones (`scripts/install-deps arm64`):
#   cmake -S . -B build-arm64 -G Ninja --toolchain cmake/toolchains/aarch64-linux-gnu.cmake
# arm64 programs (the tests, GoogleTest's discovery, the framework's LV2 manifest helper) run under
# qemu's user-mode emulator, since the host starts none by itself.
set (CMAKE_SYSTEM_NAME Linux)
set (CMAKE_SYSTEM_PROCESSOR aarch64)
set (CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set (CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set (CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
find_program (VORL_QEMU_AARCH64 qemu-aarch64-static REQUIRED)
set (CMAKE_CROSSCOMPILING_EMULATOR "${VORL_QEMU_AARCH64}")

# Debian's multiarch folders: headers in /usr/include serve both architectures, CMake looks for
# libraries in /usr/lib/aarch64-linux-gnu, and so does pkg-config.
set (ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")

# Debian's JUCE installs its CMake files under the host's library folder only. They hold no
# compiled code for the target: juceaide runs on the host, and the LV2 manifest helper is built
# for arm64 by the framework's own rules and run under the emulator.
set (JUCE_DIR "/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5" CACHE PATH "Debian's JUCE CMake files")
