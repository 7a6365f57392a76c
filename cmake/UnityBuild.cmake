# Unity builds (CMAKE_UNITY_BUILD, switched on by the CI presets in
# CMakePresets.json): each target compiles its sources in batches joined into
# one file, so the headers and the inline and template code they share are
# compiled once per batch rather than once per file. That halves the CPU
# time of a build. The dev preset still compiles file by file: a change
# recompiles one file, and a source that leans on a header only its batch
# neighbour includes still fails there.
#
# A source joins no batch when it cannot share a file with its neighbours:
# it defines a name in an anonymous namespace that another source of the
# same target defines too, or it gives a class a member of an internal type
# (an error when the source is not the main file). A new clash shows as a
# redefinition (or -Wsubobject-linkage) error in a Unity/unity_*.cxx file:
# add the later of the two sources here.
function(quarrow_unity_alone dir)
  list(TRANSFORM ARGN PREPEND ${PROJECT_SOURCE_DIR}/)
  set_source_files_properties(${ARGN} DIRECTORY ${PROJECT_SOURCE_DIR}/${dir}
                              PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

quarrow_unity_alone(engine engine/handle_scan.cpp)
quarrow_unity_alone(platform platform/linux/road_snapshot.cpp)
if(QUARROW_BUILD_TESTS AND NOT WIN32)
  quarrow_unity_alone(tests
    tests/platform/typed_store_format_test.cpp
    tests/platform/road_wanted_test.cpp
    tests/integration/uicmd_query_test.cpp
    tests/integration/cli_query_test.cpp)
endif()
