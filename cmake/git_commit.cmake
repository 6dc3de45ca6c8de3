# borer_git_commit(VAR SOURCE_DIR): the short commit SOURCE_DIR is checked
# out at, "" outside a git checkout (a source archive); VAR_MODIFIED is ON
# when tracked files differ from it. Shared by cmake/commit.cmake (the
# version text) and web/worker.cmake (the service worker's cache name).
function(borer_git_commit var source_dir)
  set(commit "")
  set(modified OFF)
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${source_dir}" rev-parse --short=12 HEAD
                    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      set(commit "")
    else()
      execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${source_dir}" diff --quiet HEAD --
                      RESULT_VARIABLE dirty ERROR_QUIET)
      if(dirty EQUAL 1)
        set(modified ON)
      endif()
    endif()
  endif()
  set(${var} "${commit}" PARENT_SCOPE)
  set(${var}_MODIFIED ${modified} PARENT_SCOPE)
endfunction()
