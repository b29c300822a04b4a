# The batch converter: the same engine as the window, answered from the
# command line and the terminal. Its logic is a library so tests can use it.
file(GLOB VELTRANE_BATCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/batch/*.cpp)
list(REMOVE_ITEM VELTRANE_BATCH_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/batch/main.cpp)
add_library(veltrane_batch STATIC ${VELTRANE_BATCH_SOURCES})
target_link_libraries(veltrane_batch PUBLIC veltrane_core)

add_executable(veltrane-convert ${CMAKE_CURRENT_SOURCE_DIR}/batch/main.cpp)
target_link_libraries(veltrane-convert PRIVATE veltrane_batch)
