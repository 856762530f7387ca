# The window program's Windows resources: the icon MAINICON and the version record, compiled by
# the resource compiler (windres with MinGW, rc with MSVC) into an object library that the
# program's link takes. The record's numbers come from the project's version.
set(VR52_ICON_FILE ${PROJECT_SOURCE_DIR}/src/ui/vr52-reader.ico)
configure_file(${PROJECT_SOURCE_DIR}/src/ui/vr52-reader.rc.in
               ${PROJECT_BINARY_DIR}/vr52-reader.rc @ONLY)
add_library(vr52_reader_resources OBJECT ${PROJECT_BINARY_DIR}/vr52-reader.rc)
set_source_files_properties(${PROJECT_BINARY_DIR}/vr52-reader.rc PROPERTIES
                            OBJECT_DEPENDS ${VR52_ICON_FILE})
