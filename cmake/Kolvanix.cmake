# Helpers shared by the folder CMakeLists files.

# kolvanix_folder_library(<folder> [DEPS targets...])
# Builds the static library kolvanix_<folder> from every source of the folder
# (subfolders included). Folders may depend on each other in cycles: CMake
# repeats static libraries on the link line as needed.
function(kolvanix_folder_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  # A program's entry lives beside its folder library, not in it.
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  # A subfolder with a CMakeLists of its own builds a target of its own.
  file(GLOB_RECURSE own_lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  set(own_subfolders)
  foreach(list ${own_lists})
    get_filename_component(subfolder ${list} DIRECTORY)
    list(APPEND own_subfolders ${subfolder})
    list(FILTER sources EXCLUDE REGEX "^${subfolder}/")
  endforeach()
  set(target kolvanix_${folder})
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(NOT sources)
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE kolvanix_thirdparty ${ARG_DEPS})
    return()
  endif()
  file(GLOB_RECURSE extras CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  foreach(subfolder ${own_subfolders})
    list(FILTER extras EXCLUDE REGEX "^${subfolder}/")
  endforeach()
  add_library(${target} STATIC ${sources} ${extras})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC kolvanix_thirdparty ${ARG_DEPS})
  set_target_properties(${target} PROPERTIES LINK_INTERFACE_MULTIPLICITY 3)
endfunction()

# kolvanix_test_binary(<folder> [LOCK resource] [DEPS targets...])
# One GoogleTest binary per tests/<folder>, run under ctest (discovered at test time,
# so discovery also runs under the virtual X server). Tests of a binary with a LOCK
# never run at the same time as other tests holding that lock.
function(kolvanix_test_binary folder)
  cmake_parse_arguments(ARG "" "LOCK" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  # Helper programs that tests start as child processes live in fixtures/.
  list(FILTER sources EXCLUDE REGEX "/fixtures/")
  if(NOT sources)
    return()
  endif()
  set(target test_${folder})
  add_executable(${target} ${sources} ${CMAKE_SOURCE_DIR}/tests/support/qt_gtest_main.cpp)
  target_link_libraries(${target} PRIVATE kolvanix_test_support ${ARG_DEPS})
  set(properties TIMEOUT 300)
  if(ARG_LOCK)
    list(APPEND properties RESOURCE_LOCK ${ARG_LOCK})
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       WORKING_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY} PROPERTIES ${properties})
endfunction()

function(kolvanix_copy_resources)
  # The Steam API reads the game's app id from the working folder, the program's own.
  file(GENERATE OUTPUT ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/steam_appid.txt CONTENT "294100")
  # The upscaler's shipped model files go to waifu2x/models/ beside the program.
  foreach(dir images database waifu2x/models)
    if(EXISTS ${CMAKE_SOURCE_DIR}/${dir})
      file(GLOB_RECURSE files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*)
      set(outputs)
      foreach(f ${files})
        file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${f})
        set(out ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${rel})
        add_custom_command(OUTPUT ${out} COMMAND ${CMAKE_COMMAND} -E copy_if_different ${f} ${out}
                           DEPENDS ${f} VERBATIM)
        list(APPEND outputs ${out})
      endforeach()
      string(REPLACE "/" "_" name ${dir})
      add_custom_target(resources_${name} ALL DEPENDS ${outputs})
    endif()
  endforeach()
endfunction()

add_library(kolvanix_thirdparty INTERFACE)
# libcurl is loaded at its first request (utils/web/curlLibrary): only its headers here.
target_include_directories(kolvanix_thirdparty INTERFACE ${CURL_INCLUDE_DIRS})
target_link_libraries(kolvanix_thirdparty INTERFACE
  Qt5::Core Qt5::Gui Qt5::Widgets Qt5::Network Qt5::Concurrent
  LibXml2::LibXml2 LibArchive::LibArchive nlohmann_json::nlohmann_json
  Eigen3::Eigen PkgConfig::UCHARDET PNG::PNG JPEG::JPEG PkgConfig::WEBP Threads::Threads)

# The embedded browser is heavy to load: the program loads it at run time (app/browser);
# tests that look inside its view link it.
add_library(kolvanix_web INTERFACE)
target_link_libraries(kolvanix_web INTERFACE Qt5::WebEngineWidgets Qt5::WebChannel)
