# Unity builds: each target's sources are compiled in batches of a few files
# per compiler run, so the headers they share (the standard library,
# nlohmann/json, CLI11, GoogleTest) are read and instantiated once a batch
# instead of once a file: the same code, in about half the CPU time.
# Included by the desktop and the fuzz builds after cmake/settings.cmake
# (BORER_ROOT), before their first target; BORER_UNITY=OFF compiles one file
# per run.
option(BORER_UNITY "Compile each target's sources in batches (unity build): about half the CPU time" ON)
if(NOT BORER_UNITY)
  return()
endif()
set(CMAKE_UNITY_BUILD ON)

# The files below are compiled on their own: each defines, in an unnamed
# namespace, a name another file of its target defines too.
set(BORER_UNITY_ALONE
  app/scenes/HudBuilder.cpp
  game/economy/Level.cpp
  game/machine/MachineSecondary.cpp
  platform/Attribution.cpp
  platform/HttpClient.cpp
  tests/app/front/UiTest.cpp
  tests/game/economy/HudTest.cpp
  tests/game/machine/MachineSecondaryTest.cpp
  tests/game/economy/NumberFormatCoinsTest.cpp
  tests/platform/FrameLoopTest.cpp
  tests/platform/PhysicsTest.cpp
  tests/platform/RoutinesTest.cpp
  tests/platform/PreferencesTest.cpp
  # The replacement operator new and delete: inlined into a batch's other files, g++
  # sees the standard new paired with our free and warns of a mismatch.
  tests/support/AllocationCount.cpp
)
# In a batch every file is an included one, so g++ takes a type of a file's own unnamed
# namespace used in its other types (a test fixture and its tests) for one a header would
# share between files: not so here, and not a warning.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-subobject-linkage)
endif()
list(TRANSFORM BORER_UNITY_ALONE PREPEND ${BORER_ROOT}/)
set_source_files_properties(${BORER_UNITY_ALONE} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# The balance lab's commands each define their own helpers of the same names, and the
# engine's tests define test types in unnamed namespaces across files that g++ 12 then
# takes for used and undefined templates when batched: they stay one file per run (see
# CMakeLists.txt).
