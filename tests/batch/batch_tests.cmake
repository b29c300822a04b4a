# The batch converter's tests run the built program as a process.
if(TARGET test_batch)
  add_dependencies(test_batch veltrane-convert)
  target_compile_definitions(test_batch PRIVATE
    VELTRANE_CONVERT_EXE="$<TARGET_FILE:veltrane-convert>"
    VELTRANE_SAMPLES_DIR="${PROJECT_SOURCE_DIR}/samples")
endif()
