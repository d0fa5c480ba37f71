# Builds the plug-in the way a developer with Adobe's SDK does (-DZENTROLITH_AE_SDK=<folder>), with a
# throw-away SDK folder made from our own declarations in the SDK's layout: Headers/, Headers/SP/ and
# Util/ with the suite handler, which (as the SDK's) leaves the missing-suite report to the plug-in.
# The folder can carry the two ways the SDK's headers differ from ours where a build can trip:
#   NAME_MEMBER      the spelling of PF_ParamDef's 32-byte name (name, or the newest generation's
#                    name_do_not_use_directly);
#   REQUIRE_WINDOWS  ON: the headers stop at #error unless _WINDOWS is defined, as the SDK's do when
#                    they cannot tell the build is for Windows.
# Other arguments: SOURCE_DIR (the project), WORK_DIR (folder and build, kept between runs so a run
# rebuilds only what changed), GENERATOR, WERROR, and TOOLCHAIN_FILE or C_COMPILER/CXX_COMPILER.
cmake_minimum_required(VERSION 3.20)

foreach(arg SOURCE_DIR WORK_DIR NAME_MEMBER GENERATOR)
  if(NOT ${arg})
    message(FATAL_ERROR "${arg} is required")
  endif()
endforeach()

set(sdk ${WORK_DIR}/sdk)
set(standin ${SOURCE_DIR}/platform/ae_sdk)

# Writes only when the content changes, so an unchanged folder rebuilds nothing.
function(write_if_changed path content)
  if(EXISTS ${path})
    file(READ ${path} old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE ${path} "${content}")
endfunction()

# Copies a stand-in file into the folder, replacing the text given third by the text given fourth;
# a replacement that finds nothing fails the check rather than silently testing our declaration.
function(place name dest)
  file(READ ${standin}/${name} content)
  if(ARGC EQUAL 4)
    string(FIND "${content}" "${ARGV2}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${name} no longer holds: ${ARGV2}")
    endif()
    string(REPLACE "${ARGV2}" "${ARGV3}" content "${content}")
  endif()
  write_if_changed(${sdk}/${dest}/${name} "${content}")
endfunction()

set(windows_guard "")
if(REQUIRE_WINDOWS)
  set(windows_guard "#ifndef _WINDOWS\n#error \"the SDK's headers need _WINDOWS for a Windows build\"\n#endif\n")
endif()

place(A.h Headers "#pragma once\n" "#pragma once\n${windows_guard}")
place(AE_Effect.h Headers
  "A_char name[PF_MAX_EFFECT_PARAM_NAME_LEN + 1];" "A_char ${NAME_MEMBER}[PF_MAX_EFFECT_PARAM_NAME_LEN + 1];")
place(AE_EffectCB.h Headers)
place(AE_EffectCBSuites.h Headers)
place(AE_GeneralPlug.h Headers)
place(SPBasic.h Headers/SP)
place(AEGP_SuiteHandler.h Util)
place(AEGP_SuiteHandler.cpp Util
  "void AEGP_SuiteHandler::MissingSuiteError() const { throw static_cast<PF_Err>(PF_Err_BAD_CALLBACK_PARAM); }\n" "")
write_if_changed(${sdk}/Headers/AE_Macros.h "#pragma once\n")

set(configure_args -S ${SOURCE_DIR} -B ${WORK_DIR}/build -G ${GENERATOR}
  -DCMAKE_BUILD_TYPE=Release -DZENTROLITH_AE_SDK=${sdk} -DZENTROLITH_WERROR=${WERROR}
  -DZENTROLITH_BUILD_TESTS=OFF -DZENTROLITH_BUILD_BENCH=OFF)
if(TOOLCHAIN_FILE)
  list(APPEND configure_args -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE})
else()
  list(APPEND configure_args -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
endif()

execute_process(COMMAND ${CMAKE_COMMAND} ${configure_args} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "configuring against the SDK folder failed")
endif()
# Two jobs: the check runs beside the other tests.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/build --target zentrolith_plugin -j 2
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "building the plug-in against the SDK folder failed")
endif()
