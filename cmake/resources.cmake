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

set(VORN_SIZE_CHECK ${CMAKE_CURRENT_LIST_DIR}/check_size.cmake)

# A raw data resource `id` assembled by nasm from `source` (its includes are
# found beside it); the build stops when the image is larger than `max_size`
# bytes.
function(vorn_assembled_resource target id source max_size)
  if(NOT TARGET ${target})
    return()
  endif()
  find_program(VORN_NASM nasm REQUIRED)
  get_filename_component(input ${source} ABSOLUTE)
  get_filename_component(folder ${input} DIRECTORY)
  get_filename_component(stem ${source} NAME_WE)
  set(image ${CMAKE_CURRENT_BINARY_DIR}/resources/${target}_${stem}.bin)
  add_custom_command(OUTPUT ${image}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/resources
    COMMAND ${VORN_NASM} -f bin -I ${folder}/ -MD ${image}.d -o ${image} ${input}
    COMMAND ${CMAKE_COMMAND} -DFILE=${image} -DMAX_SIZE=${max_size} -P ${VORN_SIZE_CHECK}
    DEPENDS ${input} ${VORN_SIZE_CHECK}
    DEPFILE ${image}.d
    VERBATIM)
  vorn_binary_resource(${target} ${id} ${image})
endfunction()

# The shell's boot images: the boot sectors for floppies and MBR discs (100)
# and for GPT discs (103), and the loaders for MBR discs (101), floppies
# (102) and GPT discs (104), each within the 8192-byte loader buffer.
function(vorn_boot_images target)
  set(folder ${CMAKE_SOURCE_DIR}/shell/resources/boot)
  vorn_assembled_resource(${target} 100 ${folder}/boot_sector.asm 512)
  vorn_assembled_resource(${target} 101 ${folder}/mbr_loader.asm 8192)
  vorn_assembled_resource(${target} 102 ${folder}/floppy_loader.asm 8192)
  vorn_assembled_resource(${target} 103 ${folder}/gpt_boot_sector.asm 512)
  vorn_assembled_resource(${target} 104 ${folder}/gpt_loader.asm 8192)
endfunction()
