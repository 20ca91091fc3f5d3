# Resources built into a program (or a test binary): each function generates a
# C++ source that registers the resource before main runs and adds it to the
# target's own sources, so the linker keeps the registration. The target must
# link vornkernel. A target that does not exist (a test folder without
# sources yet) is passed over.
set(VORN_RESOURCE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/../scripts/make_resources.py)

# A string table: text file of "ID<TAB>text" lines, stored as UTF-16.
function(vorn_string_resources target file)
  if(NOT TARGET ${target})
    return()
  endif()
  get_filename_component(input ${file} ABSOLUTE)
  get_filename_component(stem ${file} NAME_WE)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/resources/${target}_${stem}_strings.cpp)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/resources
    COMMAND ${Python3_EXECUTABLE} ${VORN_RESOURCE_SCRIPT} strings ${input} ${output}
    DEPENDS ${input} ${VORN_RESOURCE_SCRIPT}
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()

# The names of a string table's entries: the header FOLDER/STEM.h (FOLDER the
# table's folder below the repository root) in the build tree, declaring the
# enum `type`; generated before `library` and whatever links it is compiled.
function(vorn_string_names library type file)
  get_filename_component(input ${file} ABSOLUTE)
  file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${input})
  string(REGEX REPLACE "\\.[^./]*$" ".h" header ${relative})
  set(output ${CMAKE_BINARY_DIR}/${header})
  get_filename_component(folder ${output} DIRECTORY)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${Python3_EXECUTABLE} ${VORN_RESOURCE_SCRIPT} names ${type} ${input} ${output}
    DEPENDS ${input} ${VORN_RESOURCE_SCRIPT}
    VERBATIM)
  add_custom_target(${library}_names DEPENDS ${output})
  add_dependencies(${library} ${library}_names)
  target_include_directories(${library} PUBLIC ${CMAKE_BINARY_DIR})
endfunction()

# A raw data resource `id` with the bytes of `file`.
function(vorn_binary_resource target id file)
  if(NOT TARGET ${target})
    return()
  endif()
  get_filename_component(input ${file} ABSOLUTE)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/resources/${target}_binary_${id}.cpp)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/resources
    COMMAND ${Python3_EXECUTABLE} ${VORN_RESOURCE_SCRIPT} binary ${id} ${input} ${output}
    DEPENDS ${input} ${VORN_RESOURCE_SCRIPT}
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
