# One static library per folder below src/, each naming the layers it may use, lowest first:
# common <- platform <- ooxml <- docx, xlsx <- graders <- authoring, batch <- exam <- programs (cli,
# shell, webserver, update_client, updater, with archive for the update archive rules). Window code
# lives in gui/ folders, programs in main.cc files, tests in *_test.cc, fuzz targets in *_fuzz.cc.
# Both editions build their layers here: platform/ is the one folder whose sources differ. The
# Windows edition takes its win32/ implementation and the parts of platform/ that are plain C++
# (QUIZHOST_PORTABLE_PLATFORM); Linux takes the rest of platform/.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(QUIZHOST_PORTABLE_PLATFORM compound_file.cc converted_document.cc download_folder.cc ini_store.cc log.cc
    password_protection.cc)
set(QUIZHOST_LAYERS)
function(quizhost_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DEPS")
  if(WIN32 AND name STREQUAL "platform")
    file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/platform/win32/*.cc)
    list(TRANSFORM QUIZHOST_PORTABLE_PLATFORM PREPEND ${PROJECT_SOURCE_DIR}/src/platform/ OUTPUT_VARIABLE portable)
    list(APPEND sources ${portable})
  else()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${name}/*.cc)
    if(NOT WIN32)
      list(FILTER sources EXCLUDE REGEX "/win32/")
    endif()
  endif()
  list(FILTER sources EXCLUDE REGEX "(_test|_fuzz|/main)\\.cc$|/gui/")
  add_library(qh_${name} STATIC ${sources})
  target_include_directories(qh_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(qh_${name} PUBLIC ${arg_DEPS})
  set(QUIZHOST_LAYERS ${QUIZHOST_LAYERS} ${name} PARENT_SCOPE)
endfunction()

# The bottom layer, with the fixed texts in GBK converted from their UTF-8 table when the program is
# built, so that it needs no converter.
function(quizhost_common_layer)
  quizhost_layer(common DEPS Threads::Threads)
  add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/generated/fixed_texts_gbk.inc
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/gbk_table.py
            ${PROJECT_SOURCE_DIR}/src/common/fixed_texts.inc ${PROJECT_BINARY_DIR}/generated/fixed_texts_gbk.inc
    DEPENDS ${PROJECT_SOURCE_DIR}/cmake/gbk_table.py ${PROJECT_SOURCE_DIR}/src/common/fixed_texts.inc
    COMMENT "Converting the fixed texts to GBK")
  target_sources(qh_common PRIVATE ${PROJECT_BINARY_DIR}/generated/fixed_texts_gbk.inc)
  set(QUIZHOST_LAYERS ${QUIZHOST_LAYERS} PARENT_SCOPE)
endfunction()

# The GBK tables of the Linux platform/code_page.cc, taken from the C library's converter when the
# program is built, so that it never loads the converter's module.
function(quizhost_code_page_tables)
  add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/generated/code_page_tables.inc
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/code_page_tables.py
            ${PROJECT_BINARY_DIR}/generated/code_page_tables.inc
    DEPENDS ${PROJECT_SOURCE_DIR}/cmake/code_page_tables.py
    COMMENT "Taking the GBK tables from the C library's converter")
  target_sources(qh_platform PRIVATE ${PROJECT_BINARY_DIR}/generated/code_page_tables.inc)
endfunction()

# The layers above the document libraries, the same in both editions: the models, the graders and
# what uses them without a window or a network.
macro(quizhost_core_layers)
  quizhost_layer(docx DEPS qh_ooxml)
  quizhost_layer(xlsx DEPS qh_ooxml)
  quizhost_layer(graders DEPS qh_docx qh_xlsx)
  quizhost_layer(authoring DEPS qh_graders)
  quizhost_layer(batch DEPS qh_graders)
  quizhost_layer(exam DEPS qh_graders)
endmacro()
