# The Windows edition: the grading core, quizhost-grade.exe and the core's unit tests, cross-built
# with MinGW-w64 (cmake/mingw-w64-x86_64.cmake; tools/build-windows.sh sets it all up). The window
# programs, the web server supervisor and the updater are Linux-only. Tests run under Wine in a
# private prefix inside the build folder (tools/wine-run.sh).
find_package(Threads REQUIRED)
find_package(pugixml CONFIG REQUIRED)
# zlib too is linked statically (libz-mingw-w64-dev has both forms).
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)
find_package(libzip CONFIG REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
# nlohmann-json (batch manifests) is header-only: tools/build-windows.sh links Debian's headers into
# the prefix.
include_directories(${QUIZHOST_WINDOWS_PREFIX}/include)

add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 ZIP_STATIC
                        __USE_MINGW_ANSI_STDIO=1)  # printf with the C99 conversions (%zu, %lld)
set(QUIZHOST_WINDOWS_SYSTEM_LIBS ole32 oleaut32 shell32 shlwapi uuid advapi32)

# The same layers as on Linux (cmake/Layers.cmake), without the programs' folders.
include(${PROJECT_SOURCE_DIR}/cmake/Layers.cmake)
quizhost_common_layer()
quizhost_layer(platform DEPS qh_common ${QUIZHOST_WINDOWS_SYSTEM_LIBS})
quizhost_layer(ooxml DEPS qh_platform libzip::zip ZLIB::ZLIB pugixml::pugixml)
quizhost_core_layers()
# The exam layer is built only for the task runner that `quizhost-grade task` uses; its objects are
# kept apart, so that the exam commands (HTTP, which this edition lacks) are not linked.
set_target_properties(qh_exam PROPERTIES UNITY_BUILD OFF)

# quizhost-grade.exe: the verbs of the Linux program, from the same sources.
file(GLOB QUIZHOST_CLI_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/cli/*.cc)
list(FILTER QUIZHOST_CLI_SOURCES EXCLUDE REGEX "_test\\.cc$|/main\\.cc$")
add_library(qh_cli STATIC ${QUIZHOST_CLI_SOURCES})
target_link_libraries(qh_cli PUBLIC qh_exam qh_authoring qh_batch)
add_executable(quizhost-grade ${PROJECT_SOURCE_DIR}/src/cli/main.cc)
set_target_properties(quizhost-grade PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tools)
target_link_libraries(quizhost-grade PRIVATE qh_cli)

if(NOT QUIZHOST_TESTS)
  return()
endif()
enable_testing()
find_package(GTest CONFIG REQUIRED)

# Every test runs under Wine in the build folder's private prefix, which the first test makes (or
# finds) and the last stops, whatever the outcome.
set(QUIZHOST_WINEPREFIX ${PROJECT_BINARY_DIR}/wineprefix)
set(QUIZHOST_WINE ${PROJECT_SOURCE_DIR}/tools/wine-run.sh --prefix ${QUIZHOST_WINEPREFIX})
add_test(NAME wine_prefix_start COMMAND ${QUIZHOST_WINE} --start)
add_test(NAME wine_prefix_stop COMMAND ${QUIZHOST_WINE} --stop)
set_tests_properties(wine_prefix_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 600)
set_tests_properties(wine_prefix_stop PROPERTIES FIXTURES_CLEANUP wine)

# The test programs: the modules of the core, as on Linux (Linux-only tests stay out: see
# QUIZHOST_LINUX_ONLY_TESTS), and the Windows platform layer's own tests (win32/ folders).
# Wine sees the source tree on its drive Z:.
set(QUIZHOST_TEST_DEFINITIONS QUIZHOST_SOURCE_DIR="Z:${PROJECT_SOURCE_DIR}" QUIZHOST_BINARY_DIR="Z:${PROJECT_BINARY_DIR}")
add_library(qh_test_support_windows STATIC ${PROJECT_SOURCE_DIR}/tests/test_main.cc
            ${PROJECT_SOURCE_DIR}/tests/support/shared_fixtures.cc)
target_include_directories(qh_test_support_windows PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(qh_test_support_windows PUBLIC qh_platform GTest::gtest GTest::gmock)
target_compile_definitions(qh_test_support_windows PRIVATE ${QUIZHOST_TEST_DEFINITIONS})
# Tests of Linux behaviour (the desktop's trash and drive folders, FIFOs, LibreOffice) have Windows
# counterparts in the win32/ folders.
set(QUIZHOST_LINUX_ONLY_TESTS grade_windows_test.cc read_document_text_test.cc read_document_text_word_test.cc)
# Tests that convert a legacy .doc/.xls need LibreOffice for Windows, which the Wine prefix lacks (it
# comes from no Debian package); the edition's own message for that case is tested in win32/.
set(QUIZHOST_NEEDS_LIBREOFFICE DocxLegacy.*:ExcelGrader.LegacyWorkbooks)
# A stand-in worker for the batch worker pool's tests.
add_executable(fake_batch_worker ${PROJECT_SOURCE_DIR}/tests/batch_worker/fake_batch_worker.cc)
set(QUIZHOST_WINDOWS_TEST_MODULES common platform/win32 ooxml docx xlsx graders graders/word graders/excel
    graders/windows graders/windows/win32 authoring batch)
foreach(module ${QUIZHOST_WINDOWS_TEST_MODULES})
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${module}/*_test.cc)
  foreach(excluded ${QUIZHOST_LINUX_ONLY_TESTS})
    list(FILTER sources EXCLUDE REGEX "/${excluded}$")
  endforeach()
  if(NOT sources)
    continue()
  endif()
  string(REPLACE "/" "_" target "${module}_test")
  add_executable(${target} ${sources})
  target_compile_definitions(${target} PRIVATE ${QUIZHOST_TEST_DEFINITIONS})
  target_compile_options(${target} PRIVATE -Og)  # test code need not be optimised, as on Linux
  string(REGEX REPLACE "/.*" "" layer "${module}")
  target_link_libraries(${target} PRIVATE qh_${layer} qh_test_support_windows)
  if(module MATCHES "^(docx|xlsx)$")
    target_link_libraries(${target} PRIVATE qh_graders)
  endif()
  if(module STREQUAL "batch")
    target_compile_definitions(${target} PRIVATE QUIZHOST_FAKE_BATCH_WORKER="Z:$<TARGET_FILE:fake_batch_worker>")
    add_dependencies(${target} fake_batch_worker)
  endif()
  add_test(NAME ${target} COMMAND ${target} --gtest_filter=-${QUIZHOST_NEEDS_LIBREOFFICE})
  set_tests_properties(${target} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 900
                       ENVIRONMENT "WINEPREFIX=${QUIZHOST_WINEPREFIX}")
endforeach()

# The Windows edition's output against the Linux build's: the golden corpus's inspect output (checked
# in), and the demo exam's answers graded by both (needs the Linux program: QUIZHOST_LINUX_GRADE).
add_test(NAME windows_golden_corpus
         COMMAND ${PROJECT_SOURCE_DIR}/tools/windows-golden-corpus.sh $<TARGET_FILE:quizhost-grade> ${QUIZHOST_WINEPREFIX})
set_tests_properties(windows_golden_corpus PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 900)
set(QUIZHOST_LINUX_GRADE "" CACHE FILEPATH "the Linux build's quizhost-grade, for comparing outputs")
# The candidate's desktop steps (a shell link, a deletion into the Recycle Bin) done with the shell's
# own calls inside the prefix.
add_executable(shell_steps ${PROJECT_SOURCE_DIR}/tests/windows_shell_steps/shell_steps.cc)
target_include_directories(shell_steps PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(shell_steps PRIVATE ole32 shell32 uuid)
if(QUIZHOST_LINUX_GRADE)
  add_test(NAME windows_demo_answers
           COMMAND ${PROJECT_SOURCE_DIR}/tools/windows-demo-test.sh $<TARGET_FILE:quizhost-grade> ${QUIZHOST_LINUX_GRADE}
                   ${QUIZHOST_WINEPREFIX} $<TARGET_FILE:shell_steps>)
  set_tests_properties(windows_demo_answers PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 900)
endif()
