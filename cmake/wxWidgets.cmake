# Debian 12 ships no CMake config package for wxWidgets, so wrap the result of
# the find module in one interface target.
find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base)
add_library(quillon_wx INTERFACE)
add_library(quillon::wx ALIAS quillon_wx)
target_include_directories(quillon_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(quillon_wx INTERFACE ${wxWidgets_DEFINITIONS})
target_compile_options(quillon_wx INTERFACE ${wxWidgets_CXX_FLAGS})
target_link_libraries(quillon_wx INTERFACE ${wxWidgets_LIBRARIES})
