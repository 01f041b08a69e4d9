# Third-party libraries, all from packaging/packages.txt. Modules link them as dep::NAME or Qt6::NAME.

find_package(PkgConfig REQUIRED)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Network DBus Gui Widgets Svg)
find_package(nlohmann_json REQUIRED)

function(zv_dependency name)
    pkg_check_modules(dep_${name} REQUIRED QUIET IMPORTED_TARGET GLOBAL ${ARGN})
    add_library(dep::${name} ALIAS PkgConfig::dep_${name})
endfunction()

zv_dependency(archive libarchive)
zv_dependency(avahi avahi-client)
zv_dependency(dbus dbus-1)
zv_dependency(gnutls gnutls)
zv_dependency(icu icu-uc icu-i18n)
zv_dependency(kissfft kissfft-float)
zv_dependency(ngtcp2 libngtcp2 libngtcp2_crypto_gnutls)
zv_dependency(openssl openssl)
zv_dependency(opus opus)
zv_dependency(pipewire libpipewire-0.3)
zv_dependency(secret libsecret-1)
zv_dependency(xcb xcb)
zv_dependency(sodium libsodium)
zv_dependency(speexdsp speexdsp)

find_library(WSLAY_LIBRARY wslay REQUIRED)
add_library(dep::wslay INTERFACE IMPORTED GLOBAL)
target_link_libraries(dep::wslay INTERFACE ${WSLAY_LIBRARY})

# WebRTC's headers are slow to compile: link it privately. The archive was built with its checks on,
# and they change the layout of its classes.
find_package(tg_owt REQUIRED)
add_library(dep::webrtc INTERFACE IMPORTED GLOBAL)
target_link_libraries(dep::webrtc INTERFACE tg_owt::tg_owt)
target_compile_definitions(dep::webrtc INTERFACE DCHECK_ALWAYS_ON)

# libyuv lies inside WebRTC's archive.
add_library(dep::yuv INTERFACE IMPORTED GLOBAL)
target_link_libraries(dep::yuv INTERFACE $<TARGET_FILE:tg_owt::tg_owt> tg_owt::libyuv)

# OpenCV's own CMake and pkg-config files come only with all of its modules.
find_path(OPENCV_HEADERS opencv2/objdetect.hpp PATH_SUFFIXES opencv4 REQUIRED)
find_file(OPENCV_FACE_CASCADE haarcascade_frontalface_alt2.xml PATH_SUFFIXES share/opencv4/haarcascades REQUIRED)
add_library(dep::opencv INTERFACE IMPORTED GLOBAL)
target_include_directories(dep::opencv INTERFACE ${OPENCV_HEADERS})
target_link_libraries(dep::opencv INTERFACE opencv_objdetect opencv_imgproc opencv_core)
target_compile_definitions(dep::opencv INTERFACE ZV_FACE_CASCADE="${OPENCV_FACE_CASCADE}")

if(ZV_TESTS)
    find_package(Qt6 REQUIRED COMPONENTS Test HttpServer WebSockets)
    find_package(GTest REQUIRED)
    find_package(benchmark REQUIRED)
    zv_dependency(sndfile sndfile)
endif()
