# Header-only libraries taken from the build machine (Debian's libcli11-dev and
# nlohmann-json3-dev). A cross compiler must not search the machine's include folder, where
# every header is for the machine's own system: each library's folder alone is copied into the
# build tree, and its target gives only that copy as an include folder.

# vr52_header_only(TARGET HEADER): TARGET, an INTERFACE library, for the library whose main
# header is HEADER ("CLI/CLI.hpp"), i.e. the folder HEADER starts with.
function(vr52_header_only target header)
    set(found_var VR52_${target}_INCLUDE_DIR)
    string(MAKE_C_IDENTIFIER ${found_var} found_var)
    # Outside the cross compiler's root: the headers are the build machine's.
    find_path(${found_var} ${header} NO_CMAKE_FIND_ROOT_PATH REQUIRED
              PATHS /usr/include /usr/local/include)
    string(REGEX REPLACE "/.*$" "" folder ${header})
    set(copy ${CMAKE_BINARY_DIR}/header_only/${target})
    file(COPY ${${found_var}}/${folder} DESTINATION ${copy})
    add_library(${target} INTERFACE)
    # System headers: their warnings are not ours to fix.
    target_include_directories(${target} SYSTEM INTERFACE ${copy})
endfunction()

vr52_header_only(vr52_cli11 CLI/CLI.hpp)
vr52_header_only(vr52_nlohmann_json nlohmann/json.hpp)
# Standalone Asio (Debian's libasio-dev): its folder, and asio.hpp that sits beside it.
vr52_header_only(vr52_asio asio/version.hpp)
file(COPY ${VR52_vr52_asio_INCLUDE_DIR}/asio.hpp DESTINATION ${CMAKE_BINARY_DIR}/header_only/vr52_asio)
if(WIN32)
    # Asio asks which Windows it builds for before the system's headers would say it: the same
    # as mingw-w64's default, Windows 10. Its sockets are Winsock's.
    target_compile_definitions(vr52_asio INTERFACE _WIN32_WINNT=0x0A00)
    target_link_libraries(vr52_asio INTERFACE ws2_32 mswsock)
endif()
