# The copy of a program or DLL that a book carries: stripped, with its debug information kept
# apart beside it and named in the copy's debug link, so that a crash can still be read.
# RelWithDebInfo is already optimised (-O2), so stripping a copy needs no second build
# configuration: build/<target>/release/NAME, with build/<target>/release/NAME.debug.
function(leafmark_release_copy target)
  if(NOT CMAKE_OBJCOPY)
    message(FATAL_ERROR "objcopy was not found for ${target}'s release copy")
  endif()
  set(dir ${CMAKE_BINARY_DIR}/release)
  set(name $<TARGET_FILE_NAME:${target}>)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${dir}/${name}.debug
    # The link records the debug file's name and checksum; it is read from the working folder.
    COMMAND ${CMAKE_COMMAND} -E chdir ${dir} ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${name}.debug
            $<TARGET_FILE:${target}> ${dir}/${name}
    COMMENT "Release copy of ${target}: release/${name} and release/${name}.debug"
    VERBATIM)
endfunction()
