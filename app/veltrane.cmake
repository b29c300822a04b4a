# The window program: the main window drawn by Qt, with its help file beside it.
if(TARGET veltrane_qt)
  add_executable(veltrane ${CMAKE_CURRENT_SOURCE_DIR}/veltrane_main.cpp)
  target_link_libraries(veltrane PRIVATE veltrane_core veltrane_qt)
  # Help is looked up beside the executable, named like it.
  add_custom_command(TARGET veltrane POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different
            ${PROJECT_SOURCE_DIR}/ui/help/veltrane.HLP $<TARGET_FILE_DIR:veltrane>/veltrane.HLP
    COMMENT "Copying the help file beside veltrane")
  # A change to the help file alone must reach the copy too.
  set_property(TARGET veltrane APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/ui/help/veltrane.HLP)

  # The offscreen tests also start the program itself; the test targets
  # exist only once the whole tree has been read.
  function(veltrane_window_program_for_tests)
    if(TARGET test_qt)
      add_dependencies(test_qt veltrane)
      target_compile_definitions(test_qt PRIVATE VELTRANE_WINDOW_PROGRAM="$<TARGET_FILE:veltrane>")
    endif()
  endfunction()
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL veltrane_window_program_for_tests)
endif()
