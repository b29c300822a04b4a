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
endif()
