# rvx_module(<target> <folder> [DEPENDS <targets...>])
# A static library for one folder of src/. Its headers are reachable as "<folder>/<name>.h" by the target
# itself and by whoever links it, and by nobody else: each module gets an include root of its own in the
# build tree that holds a link to its folder only. So an include of a module that is not linked fails to
# compile, which is how the build keeps the dependencies pointing one way.
function(rvx_module target folder)
    cmake_parse_arguments(M "" "" "DEPENDS" ${ARGN})
    add_library(${target} STATIC)
    set(include_root ${PROJECT_BINARY_DIR}/include/${target})
    set(link ${include_root}/${folder})
    get_filename_component(link_parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${link_parent})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${link} SYMBOLIC)
    target_include_directories(${target} PUBLIC ${include_root})
    target_link_libraries(${target} PUBLIC rvx_compile_settings ${M_DEPENDS})
endfunction()
