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
zv_dependency(sodium libsodium)
zv_dependency(speexdsp speexdsp)

find_library(WSLAY_LIBRARY wslay REQUIRED)
add_library(dep::wslay INTERFACE IMPORTED GLOBAL)
target_link_libraries(dep::wslay INTERFACE ${WSLAY_LIBRARY})

if(ZV_TESTS)
    find_package(Qt6 REQUIRED COMPONENTS Test HttpServer WebSockets)
    find_package(GTest REQUIRED)
    find_package(benchmark REQUIRED)
endif()
