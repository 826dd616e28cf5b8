# The Windows edition: the grading core, quizhost-grade.exe and the core's unit tests, cross-built
# with MinGW-w64 (cmake/mingw-w64-x86_64.cmake; tools/build-windows.sh sets it all up). The window
# programs, the web server supervisor and the updater are Linux-only. Tests run under Wine in a
# private prefix inside the build folder (tools/wine-run.sh).
find_package(Threads REQUIRED)
find_package(pugixml CONFIG REQUIRED)
find_package(libzip CONFIG REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
set(QUIZHOST_WINDOWS_SYSTEM_LIBS ole32 oleaut32 shell32 shlwapi uuid advapi32)

# The same layers as on Linux, without the programs' folders; platform/ takes its Windows
# implementation (win32/) and the parts of it that are plain C++.
set(QUIZHOST_PORTABLE_PLATFORM compound_file.cc password_protection.cc)
set(QUIZHOST_LAYERS)
function(quizhost_windows_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DEPS")
  if(name STREQUAL "platform")
    file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/platform/win32/*.cc)
    foreach(portable ${QUIZHOST_PORTABLE_PLATFORM})
      list(APPEND sources ${PROJECT_SOURCE_DIR}/src/platform/${portable})
    endforeach()
  else()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${name}/*.cc)
  endif()
  list(FILTER sources EXCLUDE REGEX "(_test|_fuzz|/main)\\.cc$|/gui/")
  add_library(qh_${name} STATIC ${sources})
  target_include_directories(qh_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(qh_${name} PUBLIC ${arg_DEPS})
  set(QUIZHOST_LAYERS ${QUIZHOST_LAYERS} ${name} PARENT_SCOPE)
endfunction()

quizhost_windows_layer(common DEPS Threads::Threads)
quizhost_windows_layer(platform DEPS qh_common ${QUIZHOST_WINDOWS_SYSTEM_LIBS})
quizhost_windows_layer(ooxml DEPS qh_platform libzip::zip pugixml::pugixml)
quizhost_windows_layer(docx DEPS qh_ooxml)
quizhost_windows_layer(xlsx DEPS qh_ooxml)
quizhost_windows_layer(graders DEPS qh_docx qh_xlsx)
