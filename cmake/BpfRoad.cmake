# The kernel road (platform/scan_road.h): the task walk program is compiled
# with clang for the BPF target, bpftool makes a skeleton of it in the build
# tree, and the platform library links libbpf. Without clang, bpftool or
# libbpf the build keeps only the /proc road (a fatal error under CI=true,
# where every road has to be built and tested).
function(quarrow_add_bpf_road target)
  find_program(QUARROW_BPF_CLANG clang)
  find_program(QUARROW_BPFTOOL bpftool PATHS /usr/sbin /sbin)
  pkg_check_modules(LIBBPF IMPORTED_TARGET libbpf)
  set(missing)
  foreach(need QUARROW_BPF_CLANG QUARROW_BPFTOOL LIBBPF_FOUND)
    if(NOT ${need})
      list(APPEND missing ${need})
    endif()
  endforeach()
  if(missing)
    if("$ENV{CI}" STREQUAL "true")
      message(FATAL_ERROR "The BPF road cannot be built: missing ${missing} (scripts/debian-packages.txt "
                          "lists clang, bpftool and libbpf-dev). CI=true allows no road left out.")
    endif()
    message(WARNING "The BPF road is left out (missing ${missing}); scans take the /proc road.")
    target_compile_definitions(${target} PRIVATE QUARROW_BPF_ROAD=0)
    return()
  endif()

  set(bpf_dir ${PROJECT_SOURCE_DIR}/platform/linux/bpf)
  set(object ${CMAKE_CURRENT_BINARY_DIR}/task_walk.bpf.o)
  set(skeleton ${CMAKE_CURRENT_BINARY_DIR}/road_walk.skel.h)
  add_custom_command(
    OUTPUT ${object}
    COMMAND ${QUARROW_BPF_CLANG} -target bpf -O2 -g -Wall -Werror -I${bpf_dir} -c ${bpf_dir}/task_walk.bpf.c -o ${object}
    DEPENDS ${bpf_dir}/task_walk.bpf.c ${bpf_dir}/road_kernel_types.h ${bpf_dir}/road_record.h
    COMMENT "Compiling the task walk for the BPF target"
    VERBATIM)
  add_custom_command(
    OUTPUT ${skeleton}
    COMMAND sh -c "\"$1\" gen skeleton \"$2\" name road_walk > \"$3\"" sh ${QUARROW_BPFTOOL} ${object} ${skeleton}
    DEPENDS ${object}
    COMMENT "Generating the task walk skeleton"
    VERBATIM)
  set(build_hash ${CMAKE_CURRENT_BINARY_DIR}/road_walk_build.h)
  add_custom_command(
    OUTPUT ${build_hash}
    COMMAND ${CMAKE_COMMAND} -DOBJECT=${object} -DOUT=${build_hash} -P ${PROJECT_SOURCE_DIR}/cmake/BpfRoadBuildHash.cmake
    DEPENDS ${object} ${PROJECT_SOURCE_DIR}/cmake/BpfRoadBuildHash.cmake
    COMMENT "Naming the task walk's build"
    VERBATIM)
  add_custom_target(quarrow_bpf_skeleton DEPENDS ${skeleton} ${build_hash})
  add_dependencies(${target} quarrow_bpf_skeleton)
  # The generated skeleton is not held to the project's warnings.
  target_include_directories(${target} SYSTEM PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
  target_compile_definitions(${target} PRIVATE QUARROW_BPF_ROAD=1)
  # An executable whose property QUARROW_LIBBPF_ARCHIVE is ON takes libbpf
  # from its archive (when there is one): one shared library fewer to map
  # and relocate at every start. Shared objects (the window's module) and
  # the rest keep the shared library.
  find_library(QUARROW_LIBBPF_ARCHIVE NAMES libbpf.a HINTS ${LIBBPF_LIBDIR} NO_DEFAULT_PATH)
  if(QUARROW_LIBBPF_ARCHIVE)
    list(REMOVE_ITEM LIBBPF_STATIC_LIBRARIES bpf)
    set(archive_libraries ${QUARROW_LIBBPF_ARCHIVE} ${LIBBPF_STATIC_LIBRARIES})
    target_link_libraries(${target} PRIVATE
      "$<IF:$<BOOL:$<TARGET_PROPERTY:QUARROW_LIBBPF_ARCHIVE>>,${archive_libraries},PkgConfig::LIBBPF>")
  else()
    target_link_libraries(${target} PRIVATE PkgConfig::LIBBPF)
  endif()
endfunction()
