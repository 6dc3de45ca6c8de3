# Writes build-web/service_worker.js from web/service_worker.js: the cache's
# name is the build's commit and a digest of the page's files, so that any
# change to them (an uncommitted one too) makes a new cache. Run after every
# build of the page (rewritten only when it changed):
#   cmake -DSOURCE_DIR=... -DBUILD_DIR=... -DTEMPLATE=... -P web/worker.cmake
set(files index.html borer.js borer.wasm borer.data manifest.webmanifest icon-180.png icon-192.png icon-512.png)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/git_commit.cmake)
borer_git_commit(commit "${SOURCE_DIR}")
if(commit STREQUAL "")
  set(commit "unversioned")
endif()
set(digests "")
set(list "\"./\"")
foreach(f IN LISTS files)
  if(NOT EXISTS "${BUILD_DIR}/${f}")
    message(FATAL_ERROR "worker.cmake: ${BUILD_DIR}/${f} is missing")
  endif()
  file(SHA256 "${BUILD_DIR}/${f}" d)
  string(APPEND digests "${f}=${d};")
  string(APPEND list ", \"${f}\"")
endforeach()
string(SHA256 digest "${digests}")
string(SUBSTRING "${digest}" 0 12 digest)
set(BORER_CACHE "borer-${commit}-${digest}")
set(BORER_FILES "${list}")
configure_file("${TEMPLATE}" "${BUILD_DIR}/service_worker.js" @ONLY)
