# The window program: the main window drawn by Qt, with its help file beside it.
if(TARGET veltrane_qt)
  # Its command line is a library of its own so tests can read it.
  veltrane_library(veltrane_window_options SUBFOLDER window
    SOURCES window_options.cpp HEADERS window_options.h LINKS veltrane_platform)
  # The program's own pictures, which it hands to the Qt view at start.
  veltrane_library(veltrane_icons SUBFOLDER window
    SOURCES icons_draw.cpp HEADERS icons_draw.h LINKS veltrane_qt)

  add_executable(veltrane ${CMAKE_CURRENT_SOURCE_DIR}/veltrane_main.cpp)
  target_link_libraries(veltrane PRIVATE veltrane_ui veltrane_qt veltrane_icons veltrane_window_options
                                         veltrane_version)
  # Help is looked up beside the executable, named like it (in a build tree).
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
      target_link_libraries(test_qt PRIVATE veltrane_window_options veltrane_icons)
      target_compile_definitions(test_qt PRIVATE VELTRANE_WINDOW_PROGRAM="$<TARGET_FILE:veltrane>")
    endif()
  endfunction()
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL veltrane_window_program_for_tests)
endif()
