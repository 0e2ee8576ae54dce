# The script API reference: Markdown pages, one per script module, written at
# build time into doc/script-api of the build tree from the binding
# descriptions, the description blocks next to the hand-written registrations,
# the engine's enumerations of the numbers scripts use, and the live state of
# the script runner (which has every class the hand-written registrations
# add). Included after the programs exist.
if(NOT TARGET stage2d-luarun)
  return()
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(script_reference_dir ${PROJECT_BINARY_DIR}/doc/script-api)
set(script_reference_generator ${PROJECT_SOURCE_DIR}/engine/scripting/bindings/generator/apiref.py)
file(GLOB script_reference_descriptions CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/engine/scripting/bindings/descriptions/*.binding)
list(SORT script_reference_descriptions)
# Where apiref.py reads the description blocks (its SCRIPT_SOURCE_FOLDERS) and
# the enumerations and key map (its ENUMS and DESKTOP_KEY_MAP).
file(GLOB_RECURSE script_reference_sources CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/engine/scripting/*.cpp ${PROJECT_SOURCE_DIR}/engine/scripting/*.c
     ${PROJECT_SOURCE_DIR}/engine/scripting/*.h ${PROJECT_SOURCE_DIR}/game/*.cpp ${PROJECT_SOURCE_DIR}/game/*.c
     ${PROJECT_SOURCE_DIR}/game/*.h ${PROJECT_SOURCE_DIR}/app/*.cpp ${PROJECT_SOURCE_DIR}/app/*.c
     ${PROJECT_SOURCE_DIR}/app/*.h)
set(script_reference_enumerations
    ${PROJECT_SOURCE_DIR}/engine/core/base/EventKeyboard.h
    ${PROJECT_SOURCE_DIR}/engine/foundation/script/ScriptHandlerType.h
    ${PROJECT_SOURCE_DIR}/engine/platform/desktop/GLView.h
    ${PROJECT_SOURCE_DIR}/engine/platform/desktop/DesktopKeyMap.cpp
    ${PROJECT_SOURCE_DIR}/engine/ui/widget/Widget.h
    ${PROJECT_SOURCE_DIR}/engine/ui/layout/Layout.h
    ${PROJECT_SOURCE_DIR}/engine/ui/richtext/RichElement.h
    ${PROJECT_SOURCE_DIR}/engine/ui/button/CheckBox.h
    ${PROJECT_SOURCE_DIR}/engine/ui/button/RadioButton.h
    ${PROJECT_SOURCE_DIR}/engine/ui/slider/Slider.h
    ${PROJECT_SOURCE_DIR}/engine/ui/textfield/TextField.h
    ${PROJECT_SOURCE_DIR}/engine/ui/scroll/ScrollView.h
    ${PROJECT_SOURCE_DIR}/engine/ui/list/ListView.h
    ${PROJECT_SOURCE_DIR}/engine/ui/page/PageView.h
    ${PROJECT_SOURCE_DIR}/engine/ui/tab/TabControl.h
    ${PROJECT_SOURCE_DIR}/engine/ui/layout/LayoutParameter.h
    ${PROJECT_SOURCE_DIR}/engine/ui/layout/LayoutComponent.h
    ${PROJECT_SOURCE_DIR}/engine/ui/image/LoadingBar.h
    ${PROJECT_SOURCE_DIR}/engine/ui/sprite/Scale9Sprite.h
    ${PROJECT_SOURCE_DIR}/engine/ui/richtext/RichText.h
    ${PROJECT_SOURCE_DIR}/engine/ui/editbox/EditBoxImpl.h
    ${PROJECT_SOURCE_DIR}/engine/foundation/base/FontDefinition.h
    ${PROJECT_SOURCE_DIR}/engine/text/label/Label.h
    ${PROJECT_SOURCE_DIR}/engine/scene/progress/ProgressTimer.h
    ${PROJECT_SOURCE_DIR}/engine/actions/transition/TransitionScene.h
    ${PROJECT_SOURCE_DIR}/engine/ui/extension/scroll/ScrollView.h
    ${PROJECT_SOURCE_DIR}/engine/ui/extension/table/TableView.h
    ${PROJECT_SOURCE_DIR}/engine/ui/extension/control/Control.h
    ${PROJECT_SOURCE_DIR}/engine/ui/extension/control/Invocation.h
    ${PROJECT_SOURCE_DIR}/engine/core/base/Event.h
    ${PROJECT_SOURCE_DIR}/engine/core/base/EventTouch.h
    ${PROJECT_SOURCE_DIR}/engine/core/base/EventMouse.h
    ${PROJECT_SOURCE_DIR}/engine/network/EventAssetsManagerEx.h
    ${PROJECT_SOURCE_DIR}/engine/scene/director/Director.h
    ${PROJECT_SOURCE_DIR}/engine/scene/node/Camera.h
    ${PROJECT_SOURCE_DIR}/engine/renderer/texture/PixelFormat.h
    ${PROJECT_SOURCE_DIR}/engine/renderer/image/Image.h
    ${PROJECT_SOURCE_DIR}/engine/effects/particles/ParticleSystem.h
    ${PROJECT_SOURCE_DIR}/engine/effects/tilemaps/TMXRecords.h
    ${PROJECT_SOURCE_DIR}/engine/core/base/AsyncTaskPool.h
    ${PROJECT_SOURCE_DIR}/engine/platform/desktop/ApplicationProtocol.h)
# The runner is built with the sanitizers in the test tree: it runs in their
# test environment (leak suppressions included).
add_custom_command(
  OUTPUT ${script_reference_dir}/README.md
  COMMAND ${CMAKE_COMMAND} -E env ${STAGE2D_TEST_ENVIRONMENT}
          ${Python3_EXECUTABLE} ${script_reference_generator} --luarun $<TARGET_FILE:stage2d-luarun>
          --source ${PROJECT_SOURCE_DIR} --out ${script_reference_dir} ${script_reference_descriptions}
  DEPENDS ${script_reference_generator} ${PROJECT_SOURCE_DIR}/engine/scripting/bindings/generator/bindgen.py
          ${script_reference_descriptions} ${script_reference_sources} ${script_reference_enumerations}
          stage2d-luarun
  COMMENT "Writing the script API reference"
  VERBATIM)
add_custom_target(script_reference ALL DEPENDS ${script_reference_dir}/README.md)

if(STAGE2D_BUILD_TESTS)
  add_test(NAME script_reference
           COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tests/engine/scripting/bindings/generator/apiref_test.py
                   ${script_reference_dir} $<TARGET_FILE:stage2d-luarun>)
  set_tests_properties(script_reference PROPERTIES ENVIRONMENT "${STAGE2D_TEST_ENVIRONMENT}" TIMEOUT 120)
endif()
