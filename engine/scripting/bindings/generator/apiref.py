#!/usr/bin/env python3
"""Writes the script API reference: one Markdown page per script module.

usage: apiref.py --luarun STAGE2D_LUARUN --source SOURCE_FOLDER --out FOLDER DESCRIPTION...

Three sources are merged. The binding descriptions (read with bindgen.py's own
parser) give every generated function its kind, its argument forms and its
result. The live state gives everything a script really finds: the script
runner (stage2d-luarun, which makes its state as the engine does and opens
every native module) runs a small dump script that lists each module's
classes with their bases and functions, the plain functions of the other
global tables, and the object types that native modules register (such as
the Xiangqi position). Functions that only the live state knows come from the
hand-written registrations, which describe themselves in comment blocks next
to their code (the sources under SOURCE_FOLDER's SCRIPT_SOURCE_FOLDERS):

    // @script ccui.Slider:addEventListener ccui.CheckBox:addEventListener
    //   obj:addEventListener(listener: function)
    //   calls listener(sender: ccui.Slider, kind: integer)
    //   kinds Slider::EventType
    //     PERCENT_CHANGED: the percent changed
    //   Any other line is a note.

The "@script" line names the functions the block describes (Class:name,
module.name, a global's bare name, or ObjectMetatable:name; several "@script"
lines in a row name more). The lines after it that are indented by two or
more spaces are its body (six or more continue a form or call too long for
one line): a call form (text
that starts with a call, such as "obj:name(" or "cc.Sprite:create("), "calls"
with the call a callback receives, "kinds" with the engine enumeration whose
numbers the callback receives (a key of ENUMS) followed by "NAME: meaning"
lines, and notes. The numbers always come from the enumeration's header, so
the reference cannot disagree with the engine; a meaning for a name the
enumeration lacks, a block for a function no state registers, or one
function described twice stops the build. A block's description takes the
place of a generated one of the same name (the registration replaces it).
Functions without a block read "arguments not described". A block that names
several functions shows each of them the forms that call it, and its notes;
one it gives no form of its own shows the first described function's forms
under its own class and name (forms_of), so every form names its entry. A description's "note" lines show under
their function. The index explains the argument kinds that are no plain Lua
type ("function (not used)", "(no value fits)").

A module that a script loads with require is described the same way by an
"@module NAME" block in the file that registers it (the file must name it in
its code, as a preload entry does); its call forms start with the module's
name ("cjson.decode("). The index lists these modules, then the other ones
the live state preloads.

The enumerations scripts pass as plain numbers (ENUMS: key codes with the
desktop keys that give them, handler kinds, resolution policies, widget event
kinds, and every enumeration a described argument takes, from ccui layout
types to particle modes) are tabulated on FOLDER/constants.md, each with
what it is for and a meaning per number (ENUMS gives it, else the comment
beside the enumerator). A generated function's argument that a description
converts to one of them (static_cast<stage2d::ui::ScrollView::Direction>(d),
or the functional stage2d::TextHAlignment(h)), or that ENUMS names, links to
its table. engine_enumerations reads every enumeration the engine's headers
declare (aliases too), so the tests can tell which arguments take an
enumeration's numbers and ask for a table of each. The pages are
FOLDER/<module>.md and an index, FOLDER/README.md.
"""

from __future__ import annotations

import argparse
import os
import re
import subprocess
import sys
import tempfile
import typing

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bindgen  # noqa: E402  (the descriptions' own parser)

# Prints one line per fact, tab-separated:
#   class   MODULE  SCRIPT_TYPE  BASE_OR_-
#   method  SCRIPT_TYPE  NAME
#   function  MODULE  NAME
#   object  NAME  (a registered object type outside the classes)
#   objmethod  NAME  METHOD
#   preload   NAME  (a module require loads)
DUMP_SCRIPT = r"""
local standard = { _G = true, string = true, table = true, math = true, io = true, os = true,
                   coroutine = true, debug = true, utf8 = true, package = true, arg = true }
local function out(...) io.write(table.concat({ ... }, "\t"), "\n") end
local function functionNames(t)
    local names = {}
    for key, value in pairs(t) do
        if type(key) == "string" and type(value) == "function" and key:sub(1, 2) ~= "__"
           and key:sub(1, 1) ~= "." then
            names[#names + 1] = key
        end
    end
    table.sort(names)
    return names
end
local globals = {}
for name, value in pairs(_G) do
    if type(name) == "string" and type(value) == "table" and not standard[name] then globals[#globals + 1] = name end
end
table.sort(globals)
local seen = {}
for _, module in ipairs(globals) do
    local keys = {}
    for key in pairs(_G[module]) do if type(key) == "string" then keys[#keys + 1] = key end end
    table.sort(keys)
    for _, key in ipairs(keys) do
        local value = _G[module][key]
        local meta = type(value) == "table" and getmetatable(value)
        local classname = type(meta) == "table" and rawget(meta, ".classname")
        if classname and not seen[classname] then
            seen[classname] = true
            local base = getmetatable(meta)
            base = type(base) == "table" and rawget(base, ".classname") or "-"
            out("class", module, classname, base)
            local names = {}
            for _, name in ipairs(functionNames(meta)) do names[name] = true end
            for _, name in ipairs(functionNames(value)) do names[name] = true end
            local sorted = {}
            for name in pairs(names) do sorted[#sorted + 1] = name end
            table.sort(sorted)
            for _, name in ipairs(sorted) do out("method", classname, name) end
        elseif type(value) == "function" then
            out("function", module, key)
        end
    end
end
-- Global functions the engine adds to Lua's own.
local lua = {}
for name in ("assert collectgarbage dofile error getmetatable ipairs load loadfile next pairs pcall print " ..
             "rawequal rawget rawlen rawset require select setmetatable tonumber tostring type xpcall"):gmatch("%S+") do
    lua[name] = true
end
local functions = {}
for name, value in pairs(_G) do
    if type(name) == "string" and type(value) == "function" and not lua[name] then functions[#functions + 1] = name end
end
table.sort(functions)
for _, name in ipairs(functions) do out("function", "_G", name) end
-- Modules a script loads with require.
local preloaded = {}
for name in pairs(package.preload) do preloaded[#preloaded + 1] = name end
table.sort(preloaded)
for _, name in ipairs(preloaded) do out("preload", name) end
-- Object types of native modules: registry metatables that index themselves
-- (Lua's own file type left out, as its standard functions are).
local registry = debug.getregistry()
local names = {}
for key, value in pairs(registry) do
    if type(key) == "string" and key ~= "FILE*" and type(value) == "table" and rawget(value, "__index") == value
       and rawget(value, ".classname") == nil and #functionNames(value) > 0 then
        names[#names + 1] = key
    end
end
table.sort(names)
for _, name in ipairs(names) do
    out("object", name)
    for _, method in ipairs(functionNames(registry[name])) do out("objmethod", name, method) end
end
"""

# How an argument kind reads for a script writer.
PLAIN_KINDS = {
    "string": "string", "cstring": "string", "bool": "boolean",
    "int": "integer", "uint32": "integer", "ushort": "integer", "byte": "integer", "long": "integer",
    "ulong": "integer", "ssize": "integer", "number": "number", "float": "number",
    "vec2": "{x, y}", "vec3": "{x, y, z}", "vec4": "{x, y, z, w}", "size": "{width, height}",
    "rect": "{x, y, width, height}", "color3b": "{r, g, b} (0-255)", "color4b": "{r, g, b, a} (0-255)",
    "color4f": "{r, g, b, a} (0-1)", "mat4": "{16 numbers}", "quaternion": "{x, y, z, w}",
    "blendfunc": "{src, dst}", "affinetransform": "{a, b, c, d, tx, ty}", "map": "table",
    "mapintkey": "table (integer keys)", "vector": "array", "strings": "{string, ...}",
    "ints": "{integer, ...}", "floats": "{number, ...}", "ushorts": "{integer, ...}",
    "stringmap": "{string = string}", "fontdefinition": "font table", "ttfconfig": "TTF config table",
    "callback": "function (not used)", "completion": "function (not used)", "never": "(no value fits)",
    "value": "value", "objects": "array of objects",
}


# Where the hand-written registrations and their description blocks live.
SCRIPT_SOURCE_FOLDERS = ("engine/scripting", "game", "app")
SCRIPT_SOURCE_SUFFIXES = (".cpp", ".c", ".h")

class Enumeration(typing.NamedTuple):
    """An engine enumeration whose numbers scripts pass or receive."""

    header: str
    owner: str | None  # the enclosing class, or None
    name: str  # "" for the owner's unnamed enumeration (bit flags)
    title: str  # the constants page's heading
    # The C++ type (after "stage2d::") a description converts an argument to
    # ("static_cast<stage2d::ui::ScrollView::Direction>(direction)"): such an
    # argument links to the numbers.
    native: str = ""
    about: str = ""  # what the numbers are for, under the heading
    # ("Class:function", "argument") that take the numbers with no conversion
    # a description shows (flags passed as a plain integer).
    arguments: tuple = ()
    # NAME -> what the number does, in the table's note column (in place of
    # the comment beside the enumerator in the header); a name the
    # enumeration lacks stops the build.
    meanings: dict | None = None


# The engine's enumerations whose numbers scripts pass or receive, by the key
# description blocks use ("kinds KEY") and the README's "Class::Enum::NAME".
ENUMS = {
    "KeyCode": Enumeration("engine/core/base/EventKeyboard.h", "EventKeyboard", "KeyCode", "Key codes",
                           native="EventKeyboard::KeyCode"),
    "ScriptHandlerType": Enumeration(
        "engine/foundation/script/ScriptHandlerType.h", None, "ScriptHandlerType",
        "Handler kinds (registerScriptHandler and the handler registry)",
        about="The kinds under which the handler registry keeps a script's functions. A listener's "
              "`registerScriptHandler(handler, kind)` takes the number itself (38 for a key press). "
              "`cc.ScrollView:registerScriptHandler` and `cc.TableView:registerScriptHandler` do not: they take "
              "the kind counted from `SCROLLVIEW_SCROLL` (21), the offset the note column gives, 0 to 1 for a "
              "scroll view and 0 to 8 for a table view; the numbers 21 to 29 themselves raise an error there. "
              "The extension controls' kinds, 7 to 15, are 7 plus the bit of the control event, passed to "
              "`ScriptHandlerMgr:getInstance():registerScriptHandler(control, handler, kind)`.",
        meanings={"SCROLLVIEW_SCROLL": "a `cc.ScrollView` or `cc.TableView` scrolled: offset 0",
                  "SCROLLVIEW_ZOOM": "it was zoomed: offset 1",
                  "TABLECELL_TOUCHED": "a `cc.TableView` cell was tapped: offset 2",
                  "TABLECELL_HIGHLIGHT": "a touch began on a cell: offset 3",
                  "TABLECELL_UNHIGHLIGHT": "that touch left the cell: offset 4",
                  "TABLECELL_WILL_RECYCLE": "a cell is about to be reused: offset 5",
                  "TABLECELL_SIZE_FOR_INDEX": "the table asks a cell's size: offset 6",
                  "TABLECELL_AT_INDEX": "the table asks the cell at an index: offset 7",
                  "TABLEVIEW_NUMS_OF_CELLS": "the table asks its number of cells: offset 8"}),
    "ResolutionPolicy": Enumeration("engine/platform/desktop/GLView.h", None, "ResolutionPolicy",
                                    "Resolution policies (setDesignResolutionSize)", native="ResolutionPolicy"),
    "Widget::TouchEventType": Enumeration("engine/ui/widget/Widget.h", "Widget", "TouchEventType",
                                          "Widget touch kinds", native="ui::Widget::TouchEventType",
                                          meanings={"BEGAN": "a touch went down on the widget",
                                                    "MOVED": "the touch moved", "ENDED": "it was lifted",
                                                    "CANCELED": "the system took it away"}),
    "CheckBox::EventType": Enumeration("engine/ui/button/CheckBox.h", "CheckBox", "EventType", "CheckBox events"),
    "RadioButton::EventType": Enumeration("engine/ui/button/RadioButton.h", "RadioButton", "EventType",
                                          "RadioButton events"),
    "RadioButtonGroup::EventType": Enumeration("engine/ui/button/RadioButton.h", "RadioButtonGroup", "EventType",
                                               "RadioButtonGroup events"),
    "Slider::EventType": Enumeration("engine/ui/slider/Slider.h", "Slider", "EventType", "Slider events"),
    "TextField::EventType": Enumeration("engine/ui/textfield/TextField.h", "TextField", "EventType",
                                        "TextField events"),
    "ScrollView::EventType": Enumeration("engine/ui/scroll/ScrollView.h", "ScrollView", "EventType",
                                         "ScrollView events"),
    "ListView::EventType": Enumeration("engine/ui/list/ListView.h", "ListView", "EventType", "ListView events"),
    "PageView::EventType": Enumeration("engine/ui/page/PageView.h", "PageView", "EventType", "PageView events"),
    "TabControl::EventType": Enumeration("engine/ui/tab/TabControl.h", "TabControl", "EventType",
                                         "TabControl events"),
    "ScrollView::Direction": Enumeration(
        "engine/ui/scroll/ScrollView.h", "ScrollView", "Direction",
        "Scroll directions (setDirection of ccui.ScrollView, ccui.ListView, ccui.PageView)",
        native="ui::ScrollView::Direction",
        about="The axes a `ccui.ScrollView` scrolls along (a new one scrolls `VERTICAL`). `ccui.ListView` inherits "
              "`setDirection`: its items go in a column for `VERTICAL` (the default) and in a row for `HORIZONTAL`; "
              "`NONE` and `BOTH` keep the arrangement they had. A `ccui.PageView` turns its pages `HORIZONTAL` "
              "by default; its page indicator follows the direction (along the bottom for `HORIZONTAL`, the left "
              "for `VERTICAL`). `cc.ScrollView` counts differently: see [cc.ScrollView directions]"
              "(#ccscrollview-directions-setdirection-of-ccscrollview-and-cctableview).",
        meanings={"NONE": "does not scroll", "VERTICAL": "up and down", "HORIZONTAL": "left and right",
                  "BOTH": "along both axes"}),
    "Layout::BackGroundColorType": Enumeration(
        "engine/ui/layout/Layout.h", "Layout", "BackGroundColorType",
        "Background colour types (setBackGroundColorType)", native="ui::Layout::BackGroundColorType",
        meanings={"NONE": "nothing behind the children", "SOLID": "one colour", "GRADIENT": "a gradient"},
        about="What a `ccui.Layout` (and so a scroll, list or page view) paints behind its children: nothing "
              "(`NONE`, the default), the colour of `setBackGroundColor(color)` (`SOLID`), or a gradient "
              "between the two colours of `setBackGroundColor(start, finish)` (`GRADIENT`). The colour shows "
              "only once the type is set."),
    "Widget::TextureResType": Enumeration(
        "engine/ui/widget/Widget.h", "Widget", "TextureResType",
        "Texture types (the last argument of the ccui widgets' create and load functions)",
        native="ui::Widget::TextureResType",
        meanings={"LOCAL": "a picture file", "PLIST": "a sprite frame's name"},
        about="How a picture name given to `ccui.Button`, `ccui.CheckBox`, `ccui.Slider`, `ccui.ImageView` (and "
              "the other ccui widgets with pictures) is found: `LOCAL` (the default when the argument is left "
              "out) is a picture file in the search paths; `PLIST` is the name of a sprite frame already in "
              "`cc.SpriteFrameCache` (added from a sprite sheet's .plist)."),
    "RichElementText": Enumeration(
        "engine/ui/richtext/RichElement.h", "RichElementText", "",
        "Text flags (the flags argument of ccui.RichElementText create and init)",
        about="Bits: add the styles a run of text has (`BOLD_FLAG` + `UNDERLINE_FLAG` is 6); 0 is plain text.",
        meanings={"ITALICS_FLAG": "slanted", "BOLD_FLAG": "bold", "UNDERLINE_FLAG": "underlined",
                  "STRIKETHROUGH_FLAG": "struck through", "URL_FLAG": "a link: a touch opens the element's URL",
                  "OUTLINE_FLAG": "outlined (the element's outline colour and size)",
                  "SHADOW_FLAG": "with a shadow (the element's shadow colour, offset and blur)",
                  "GLOW_FLAG": "glowing (the element's glow colour)"},
        arguments=(("ccui.RichElementText:create", "flags"), ("ccui.RichElementText:init", "flags"))),
    # --- ccui layout --------------------------------------------------------------------------------------------
    "Layout::Type": Enumeration(
        "engine/ui/layout/Layout.h", "Layout", "Type", "Layout types (setLayoutType)", native="ui::Layout::Type",
        about="How a `ccui.Layout` places its widget children whenever something changed.",
        meanings={"ABSOLUTE": "where each child's own position puts it (the default)",
                  "VERTICAL": "in a column from the top, each child placed by its linear layout parameter",
                  "HORIZONTAL": "in a row from the left, each child placed by its linear layout parameter",
                  "RELATIVE": "each child by its relative layout parameter, against the layout or a sibling"}),
    "Layout::ClippingType": Enumeration(
        "engine/ui/layout/Layout.h", "Layout", "ClippingType", "Clipping types (setClippingType)",
        native="ui::Layout::ClippingType",
        about="How a `ccui.Layout` with clipping on (`setClippingEnabled(true)`) cuts its children off at its "
              "rectangle.",
        meanings={"STENCIL": "through the stencil buffer: follows the layout's rotation and scale (the default)",
                  "SCISSOR": "through the scissor box: an upright rectangle on the screen"}),
    "LinearLayoutParameter::LinearGravity": Enumeration(
        "engine/ui/layout/LayoutParameter.h", "LinearLayoutParameter", "LinearGravity",
        "Linear gravities (setGravity of ccui.LinearLayoutParameter)",
        native="ui::LinearLayoutParameter::LinearGravity",
        about="Where a `VERTICAL` or `HORIZONTAL` layout puts a child across its line: a column uses `LEFT`, "
              "`RIGHT` and `CENTER_HORIZONTAL`, a row `TOP`, `BOTTOM` and `CENTER_VERTICAL`; any other value "
              "puts it at the left of a column or the top of a row.",
        meanings={"NONE": "the line's start: left in a column, top in a row (the default)",
                  "LEFT": "at the left (columns)", "TOP": "at the top (rows)", "RIGHT": "at the right (columns)",
                  "BOTTOM": "at the bottom (rows)", "CENTER_VERTICAL": "centred up and down (rows)",
                  "CENTER_HORIZONTAL": "centred left and right (columns)"}),
    "RelativeLayoutParameter::RelativeAlign": Enumeration(
        "engine/ui/layout/LayoutParameter.h", "RelativeLayoutParameter", "RelativeAlign",
        "Relative alignments (setAlign of ccui.RelativeLayoutParameter)",
        native="ui::RelativeLayoutParameter::RelativeAlign",
        about="Where a `RELATIVE` layout puts a child: against the layout (`PARENT_...`), or beside the sibling "
              "whose relative name (`setRelativeName`) the child's parameter names with "
              "`setRelativeToWidgetName` (`ABOVE_...`, `BELOW_...`, `LEFT_OF_...`, `RIGHT_OF_...`). The "
              "parameter's margin then moves it.",
        meanings={"NONE": "as `PARENT_TOP_LEFT` (the default)",
                  "PARENT_TOP_LEFT": "the layout's top left corner",
                  "PARENT_TOP_CENTER": "the middle of the layout's top edge",
                  "PARENT_TOP_RIGHT": "the layout's top right corner",
                  "PARENT_LEFT_CENTER": "the middle of the layout's left edge",
                  "PARENT_CENTER": "the layout's centre",
                  "PARENT_RIGHT_CENTER": "the middle of the layout's right edge",
                  "PARENT_BOTTOM_LEFT": "the layout's bottom left corner",
                  "PARENT_BOTTOM_CENTER": "the middle of the layout's bottom edge",
                  "PARENT_BOTTOM_RIGHT": "the layout's bottom right corner",
                  "ABOVE_ALIGN_LEFT": "above the sibling, left edges lined up",
                  "ABOVE_CENTER": "above the sibling, centred on it",
                  "ABOVE_ALIGN_RIGHT": "above the sibling, right edges lined up",
                  "LEFT_OF_ALIGN_TOP": "left of the sibling, top edges lined up",
                  "LEFT_OF_CENTER": "left of the sibling, centred on it",
                  "LEFT_OF_ALIGN_BOTTOM": "left of the sibling, bottom edges lined up",
                  "RIGHT_OF_ALIGN_TOP": "right of the sibling, top edges lined up",
                  "RIGHT_OF_CENTER": "right of the sibling, centred on it",
                  "RIGHT_OF_ALIGN_BOTTOM": "right of the sibling, bottom edges lined up",
                  "BELOW_ALIGN_LEFT": "below the sibling, left edges lined up",
                  "BELOW_CENTER": "below the sibling, centred on it",
                  "BELOW_ALIGN_RIGHT": "below the sibling, right edges lined up"}),
    "LayoutComponent::HorizontalEdge": Enumeration(
        "engine/ui/layout/LayoutComponent.h", "LayoutComponent", "HorizontalEdge",
        "Horizontal edges (setHorizontalEdge of ccui.LayoutComponent)",
        native="ui::LayoutComponent::HorizontalEdge",
        about="What a `ccui.LayoutComponent` keeps its node's x tied to when the parent's size changes.",
        meanings={"NONE": "nothing, or the percent position when that is on (the default)",
                  "LEFT": "the left margin from the parent's left side",
                  "RIGHT": "the right margin from the parent's right side",
                  "CENTER": "the percent position, or both margins when stretching"}),
    "LayoutComponent::VerticalEdge": Enumeration(
        "engine/ui/layout/LayoutComponent.h", "LayoutComponent", "VerticalEdge",
        "Vertical edges (setVerticalEdge of ccui.LayoutComponent)",
        native="ui::LayoutComponent::VerticalEdge",
        about="What a `ccui.LayoutComponent` keeps its node's y tied to when the parent's size changes.",
        meanings={"NONE": "nothing, or the percent position when that is on (the default)",
                  "BOTTOM": "the bottom margin from the parent's bottom", "TOP": "the top margin from the parent's top",
                  "CENTER": "the percent position, or both margins when stretching"}),
    # --- ccui widgets ------------------------------------------------------------------------------------------
    "Widget::SizeType": Enumeration(
        "engine/ui/widget/Widget.h", "Widget", "SizeType", "Size types (setSizeType)",
        native="ui::Widget::SizeType",
        about="Whether a widget's size is its own or follows its parent's.",
        meanings={"ABSOLUTE": "the size set with setContentSize, in points (the default)",
                  "PERCENT": "the fractions of the parent's size set with setSizePercent"}),
    "Widget::PositionType": Enumeration(
        "engine/ui/widget/Widget.h", "Widget", "PositionType", "Position types (setPositionType)",
        native="ui::Widget::PositionType",
        about="Whether a widget's position is its own or follows its parent's size.",
        meanings={"ABSOLUTE": "the position set with setPosition, in points (the default)",
                  "PERCENT": "the fractions of the parent's size set with setPositionPercent"}),
    "Widget::BrightStyle": Enumeration(
        "engine/ui/widget/Widget.h", "Widget", "BrightStyle", "Bright styles (setBrightStyle)",
        native="ui::Widget::BrightStyle",
        about="Which look an enabled widget shows (a button's normal or pressed picture).",
        meanings={"NONE": "no look chosen: setting it changes nothing on screen", "NORMAL": "the normal look",
                  "HIGHLIGHT": "the pressed look"}),
    "Widget::FocusDirection": Enumeration(
        "engine/ui/widget/Widget.h", "Widget", "FocusDirection", "Focus directions (findNextFocusedWidget)",
        native="ui::Widget::FocusDirection",
        about="Which neighbour of the focused widget `findNextFocusedWidget` looks for.",
        meanings={"LEFT": "the one to the left", "RIGHT": "the one to the right", "UP": "the one above",
                  "DOWN": "the one below"}),
    "ListView::Gravity": Enumeration(
        "engine/ui/list/ListView.h", "ListView", "Gravity", "List gravities (setGravity of ccui.ListView)",
        native="ui::ListView::Gravity",
        about="Where a `ccui.ListView` puts its items across the list: a vertical list uses `LEFT`, `RIGHT` and "
              "`CENTER_HORIZONTAL`, a horizontal one `TOP`, `BOTTOM` and `CENTER_VERTICAL` (the default); the "
              "other three leave the items at the left of a column or the top of a row.",
        meanings={"LEFT": "at the left (vertical lists)", "RIGHT": "at the right (vertical lists)",
                  "CENTER_HORIZONTAL": "centred (vertical lists)", "TOP": "at the top (horizontal lists)",
                  "BOTTOM": "at the bottom (horizontal lists)",
                  "CENTER_VERTICAL": "centred (horizontal lists; the default)"}),
    "ListView::MagneticType": Enumeration(
        "engine/ui/list/ListView.h", "ListView", "MagneticType",
        "Magnetic types (setMagneticType of ccui.ListView)", native="ui::ListView::MagneticType",
        about="Where a `ccui.ListView` (and so a `ccui.PageView`, which sets `CENTER`) brings the nearest item "
              "when a drag is released or a flick ends; the ends of the list may then scroll past the view's "
              "edges so that the first and last items reach that spot too.",
        meanings={"NONE": "nowhere: the list stops where it is (the default)",
                  "CENTER": "the item's centre on the view's centre",
                  "BOTH_ENDS": "the item's edge on the view's edge at the end the list moves towards",
                  "LEFT": "the item's left side on the view's left side",
                  "RIGHT": "the item's right side on the view's right side",
                  "TOP": "the item's top on the view's top", "BOTTOM": "the item's bottom on the view's bottom"}),
    "LoadingBar::Direction": Enumeration(
        "engine/ui/image/LoadingBar.h", "LoadingBar", "Direction",
        "Loading bar directions (setDirection of ccui.LoadingBar)", native="ui::LoadingBar::Direction",
        about="Which end a `ccui.LoadingBar` fills from as its percent grows.",
        meanings={"LEFT": "from the left end (the default)", "RIGHT": "from the right end"}),
    "TabControl::Dock": Enumeration(
        "engine/ui/tab/TabControl.h", "TabControl", "Dock", "Tab header places (setHeaderDockPlace)",
        native="ui::TabControl::Dock",
        about="Along which side of a `ccui.TabControl` its tab headers sit.",
        meanings={"TOP": "the top (the default)", "LEFT": "the left side", "BOTTOM": "the bottom",
                  "RIGHT": "the right side"}),
    "Scale9Sprite::RenderingType": Enumeration(
        "engine/ui/sprite/Scale9Sprite.h", "Scale9Sprite", "RenderingType",
        "Nine-slice rendering types (setRenderingType of ccui.Scale9Sprite)",
        native="ui::Scale9Sprite::RenderingType",
        about="How a `ccui.Scale9Sprite` stretches its picture to its size.",
        meanings={"SIMPLE": "the whole picture stretched, corners too",
                  "SLICE": "in nine slices: the corners keep their size, the edges and middle stretch"}),
    "Scale9Sprite::State": Enumeration(
        "engine/ui/sprite/Scale9Sprite.h", "Scale9Sprite", "State",
        "Nine-slice states (setState of ccui.Scale9Sprite)", native="ui::Scale9Sprite::State",
        about="How a `ccui.Scale9Sprite` colours its picture.",
        meanings={"NORMAL": "in its own colours (the default)", "GRAY": "in shades of grey"}),
    "RichElement::Type": Enumeration(
        "engine/ui/richtext/RichElement.h", "RichElement", "Type", "Rich element kinds (equalType)",
        native="ui::RichElement::Type",
        about="The kinds of the elements of a `ccui.RichText`: `equalType(kind)` tells whether an element is "
              "of that kind.",
        meanings={"TEXT": "a run of text (ccui.RichElementText)", "IMAGE": "a picture (ccui.RichElementImage)",
                  "CUSTOM": "a node of the script's own (ccui.RichElementCustomNode)",
                  "NEWLINE": "a line break (ccui.RichElementNewLine)"}),
    "RichText::WrapMode": Enumeration(
        "engine/ui/richtext/RichText.h", "RichText", "WrapMode", "Rich text wrap modes (setWrapMode)",
        native="ui::RichText::WrapMode",
        about="Where a `ccui.RichText` may break a line that is too long for its width.",
        meanings={"WRAP_PER_WORD": "between words (the default)", "WRAP_PER_CHAR": "between any two characters"}),
    "EditBox::InputMode": Enumeration(
        "engine/ui/editbox/EditBoxImpl.h", "EditBoxImpl", "InputMode", "Edit box input modes (setInputMode)",
        native="ui::EditBox::InputMode",
        about="The kind of text a `ccui.EditBox` asks for. On the desktop the mode chooses between a "
              "multi-line field (`ANY`) and a single-line one (every other mode); no mode restricts the "
              "characters typed.",
        meanings={"ANY": "any text, over several lines (the default)", "EMAIL_ADDRESS": "an e-mail address",
                  "NUMERIC": "a whole number", "PHONE_NUMBER": "a telephone number", "URL": "a web address",
                  "DECIMAL": "a number with a fraction", "SINGLE_LINE": "any text on one line"}),
    "EditBox::InputFlag": Enumeration(
        "engine/ui/editbox/EditBoxImpl.h", "EditBoxImpl", "InputFlag", "Edit box input flags (setInputFlag)",
        native="ui::EditBox::InputFlag",
        about="How a `ccui.EditBox` treats what is typed. On the desktop only `PASSWORD` changes anything: "
              "the text shows as dots.",
        meanings={"PASSWORD": "a password: the text is hidden", "SENSITIVE": "sensitive text (no effect here)",
                  "INITIAL_CAPS_WORD": "each word capitalised (no effect here)",
                  "INITIAL_CAPS_SENTENCE": "each sentence capitalised (no effect here)",
                  "INITIAL_CAPS_ALL_CHARACTERS": "all capitals (no effect here)",
                  "LOWERCASE_ALL_CHARACTERS": "all lower case (no effect here)"}),
    "EditBox::KeyboardReturnType": Enumeration(
        "engine/ui/editbox/EditBoxImpl.h", "EditBoxImpl", "KeyboardReturnType",
        "Edit box return keys (setReturnType)", native="ui::EditBox::KeyboardReturnType",
        about="The label an on-screen keyboard would give its return key. A desktop keyboard has none: the "
              "number is kept (getReturnType gives it back) and changes nothing.",
        meanings={"DEFAULT": "the keyboard's own (the default)", "DONE": "Done", "SEND": "Send",
                  "SEARCH": "Search", "GO": "Go", "NEXT": "Next"}),
    # --- text --------------------------------------------------------------------------------------------------
    "TextHAlignment": Enumeration(
        "engine/foundation/base/FontDefinition.h", None, "TextHAlignment",
        "Horizontal text alignments", native="TextHAlignment",
        about="How the lines of a text sit across its width (its dimensions, or its longest line): the "
              "alignments of `cc.Label`, `ccui.Text`, `ccui.TextField`, `ccui.EditBox`, a `ccui.Button`'s "
              "title and `cc.Texture2D:initWithString`.",
        meanings={"LEFT": "lined up on the left (the default)", "CENTER": "centred", "RIGHT": "lined up on the right"}),
    "TextVAlignment": Enumeration(
        "engine/foundation/base/FontDefinition.h", None, "TextVAlignment",
        "Vertical text alignments", native="TextVAlignment",
        about="Where a text sits in the height of its dimensions: the alignments of `cc.Label`, `ccui.Text`, "
              "`ccui.TextField`, a `ccui.Button`'s title and `cc.Texture2D:initWithString`.",
        meanings={"TOP": "at the top (the default)", "CENTER": "in the middle", "BOTTOM": "at the bottom"}),
    "Label::Overflow": Enumeration(
        "engine/text/label/Label.h", "Label", "Overflow", "Label overflow modes (setOverflow)",
        native="Label::Overflow",
        about="What a `cc.Label` with dimensions does with text that does not fit in them.",
        meanings={"NONE": "nothing: the text runs past them (the default)",
                  "CLAMP": "the letters outside the dimensions are not drawn",
                  "SHRINK": "the font gets smaller until the text fits (not for character-map labels)",
                  "RESIZE_HEIGHT": "the height grows to the wrapped text; the width stays"}),
    "LabelEffect": Enumeration(
        "engine/text/label/Label.h", None, "LabelEffect", "Label effects (disableEffect)", native="LabelEffect",
        about="The effect `disableEffect(effect)` of `cc.Label` and `ccui.Text` turns off (each is turned on by "
              "its own enable function); `getLabelEffectType` gives `NORMAL`, `OUTLINE` or `GLOW`.",
        meanings={"NORMAL": "none: nothing is turned off", "OUTLINE": "the outline", "SHADOW": "the shadow",
                  "GLOW": "the glow", "ITALICS": "the slant", "BOLD": "the bold face", "UNDERLINE": "the underline",
                  "STRIKETHROUGH": "the line through the text", "ALL": "every effect"}),
    # --- scenes, nodes and actions ------------------------------------------------------------------------
    "ProgressTimer::Type": Enumeration(
        "engine/scene/progress/ProgressTimer.h", "ProgressTimer", "Type", "Progress timer types (setType)",
        native="ProgressTimer::Type",
        about="How a `cc.ProgressTimer` uncovers its sprite as the percentage grows.",
        meanings={"RADIAL": "a sweep around the midpoint, as a clock hand (the default)",
                  "BAR": "a bar growing from the midpoint along the axes of its change rate"}),
    "TransitionSceneOriented::Orientation": Enumeration(
        "engine/actions/transition/TransitionScene.h", "TransitionSceneOriented", "Orientation",
        "Flip orientations (the flip transitions' create)", native="TransitionSceneOriented::Orientation",
        about="Which way the flip transitions (`cc.TransitionFlipX`, `FlipY`, `FlipAngular` and the three "
              "`ZoomFlip` ones) turn the scenes: 0 and 1 turn opposite ways. The `LEFT` and `RIGHT` names are "
              "for the horizontal and angular flips, `UP` and `DOWN` for the vertical ones; they share numbers. "
              "Left out, the horizontal and angular flips take 1 and the vertical ones 0.",
        meanings={"LEFT_OVER": "horizontal and angular flips: the other way from `RIGHT_OVER`",
                  "RIGHT_OVER": "horizontal and angular flips: their default",
                  "UP_OVER": "vertical flips: their default",
                  "DOWN_OVER": "vertical flips: the other way from `UP_OVER`"}),
    "extension::ScrollView::Direction": Enumeration(
        "engine/ui/extension/scroll/ScrollView.h", "ScrollView", "Direction",
        "cc.ScrollView directions (setDirection of cc.ScrollView and cc.TableView)",
        native="extension::ScrollView::Direction",
        about="The axes a `cc.ScrollView` (and a `cc.TableView`, whose cells follow the direction) scrolls "
              "along. These numbers differ from `ccui.ScrollView`'s: here `HORIZONTAL` is 0 and `VERTICAL` 1.",
        meanings={"NONE": "does not scroll", "HORIZONTAL": "left and right", "VERTICAL": "up and down",
                  "BOTH": "along both axes (the default)"}),
    "TableView::VerticalFillOrder": Enumeration(
        "engine/ui/extension/table/TableView.h", "TableView", "VerticalFillOrder",
        "Table fill orders (setVerticalFillOrder of cc.TableView)",
        native="extension::TableView::VerticalFillOrder",
        about="Where a vertical `cc.TableView` puts its first cell.",
        meanings={"TOP_DOWN": "at the top, the next ones below it",
                  "BOTTOM_UP": "at the bottom, the next ones above it (the default)"}),
    "ControlState": Enumeration(
        "engine/ui/extension/control/Control.h", None, "ControlState",
        "Control states (cc.ControlButton)",
        native="extension::ControlState",
        about="The state whose title, colour, font or background a `cc.ControlButton` function sets or gives; "
              "one state is current at a time.",
        meanings={"NORMAL": "enabled and not touched", "HIGHLIGHTED": "while a touch holds it down",
                  "DISABLED": "disabled"}),
    "ControlEventType": Enumeration(
        "engine/ui/extension/control/Invocation.h", None, "ControlEventType",
        "Control events (sendActionsForControlEvents of cc.Control)", native="extension::ControlEventType",
        about="Bits: `sendActionsForControlEvents(events)` runs the actions a control keeps for each event "
              "whose bit is in the sum (`TOUCH_DOWN` + `VALUE_CHANGED` is 257)."),
    # --- events ------------------------------------------------------------------------------------------------
    "Event::Type": Enumeration(
        "engine/core/base/Event.h", "Event", "Type", "Event types (cc.Event:new, getType)", native="Event::Type",
        about="The kind of an event, as `getType` gives it and `cc.Event:new(type)` takes it.",
        meanings={"TOUCH": "a touch (cc.EventTouch)", "KEYBOARD": "a key (cc.EventKeyboard)",
                  "ACCELERATION": "an accelerometer reading (none on the desktop)",
                  "MOUSE": "the mouse (cc.EventMouse)", "FOCUS": "a ccui focus change (cc.EventFocus)",
                  "GAME_CONTROLLER": "a game controller (nothing raises it: no gamepad input is read)",
                  "CUSTOM": "a named event of the game's own (cc.EventCustom)"}),
    "EventTouch::EventCode": Enumeration(
        "engine/core/base/EventTouch.h", "EventTouch", "EventCode", "Touch phases (setEventCode of cc.EventTouch)",
        native="EventTouch::EventCode",
        meanings={"BEGAN": "the touches went down", "MOVED": "they moved", "ENDED": "they were lifted",
                  "CANCELLED": "the system took them away"}),
    "EventMouse::MouseEventType": Enumeration(
        "engine/core/base/EventMouse.h", "EventMouse", "MouseEventType", "Mouse event types (cc.EventMouse:new)",
        native="EventMouse::MouseEventType",
        meanings={"MOUSE_NONE": "none", "MOUSE_DOWN": "a button went down", "MOUSE_UP": "a button came up",
                  "MOUSE_MOVE": "the pointer moved", "MOUSE_SCROLL": "the wheel turned"}),
    "EventAssetsManagerEx::EventCode": Enumeration(
        "engine/network/EventAssetsManagerEx.h", "EventAssetsManagerEx", "EventCode",
        "Hot update events (cc.EventAssetsManagerEx, getEventCode)",
        native="extension::EventAssetsManagerEx::EventCode",
        about="What a `cc.AssetsManagerEx` update reports to its listener.",
        meanings={"LOCAL_MANIFEST_MISSING": "the local manifest cannot be read",
                  "MANIFEST_DOWNLOAD_FAILED": "the remote manifest did not download",
                  "MANIFEST_PARSE_FAILED": "the remote manifest cannot be read",
                  "NEW_VERSION_FOUND": "the remote version is newer", "ALREADY_UP_TO_DATE": "nothing to update",
                  "PROGRESS": "the download went on (getPercent)", "ASSET_UPDATED": "one file arrived",
                  "ASSET_FAILED": "one file failed", "UPDATE_FINISHED": "every file arrived",
                  "UPDATE_FAILED": "some files failed (downloadFailedAssets tries them again)",
                  "DECOMPRESS_FAILED": "an archive could not be unpacked"}),
    # --- the director, rendering, particles ------------------------------------------------------------------
    "Director::Projection": Enumeration(
        "engine/scene/director/Director.h", "Director", "Projection", "Projections (setProjection)",
        native="Director::Projection",
        meanings={"_2D": "orthographic: no depth", "_3D": "perspective, 60 degrees of view (the default)",
                  "CUSTOM": "the matrices the script loads itself", "DEFAULT": "the same as `_3D`"}),
    "Director::MatrixStackType": Enumeration(
        "engine/scene/director/Director.h", "Director", "MatrixStackType",
        "Matrix stacks (the director's matrix functions)", native="Director::MatrixStackType",
        about="Which of the director's matrix stacks `pushMatrix`, `popMatrix`, `loadMatrix`, `getMatrix`, "
              "`loadIdentityMatrix` and `multiplyMatrix` work on.",
        meanings={"MATRIX_STACK_MODELVIEW": "the model-view matrices",
                  "MATRIX_STACK_PROJECTION": "the projection matrices",
                  "MATRIX_STACK_TEXTURE": "the texture matrices"}),
    "CameraFlag": Enumeration(
        "engine/scene/node/Camera.h", None, "CameraFlag", "Camera flags (setCameraFlag, setCameraMask)",
        native="CameraFlag",
        about="Bits: a camera draws the nodes whose camera mask shares a bit with its flag.",
        meanings={"DEFAULT": "the default camera", "USER1": "a camera of the game's own", "USER2": "likewise",
                  "USER3": "likewise", "USER4": "likewise", "USER5": "likewise", "USER6": "likewise",
                  "USER7": "likewise", "USER8": "likewise"}),
    "PixelFormat": Enumeration(
        "engine/renderer/texture/PixelFormat.h", None, "PixelFormat",
        "Pixel formats (cc.RenderTexture, cc.Texture2D)", native="PixelFormat",
        about="How the pixels of a texture are stored: what `cc.RenderTexture:create`, `cc.Texture2D:initWithImage` "
              "and `setDefaultAlphaPixelFormat` make, and what `getBitsPerPixelForFormat` measures. The formats "
              "marked \"not here\" have no upload in this engine: no texture is made in them.",
        meanings={"NONE": "no format", "AUTO": "the source's own format", "BGRA8888": "32 bits, stored blue first",
                  "RGBA8888": "32 bits: red, green, blue, alpha", "RGB888": "24 bits, no alpha",
                  "RGB565": "16 bits, no alpha", "A8": "8 bits of alpha", "I8": "8 bits of grey",
                  "AI88": "8 bits of grey and 8 of alpha", "RGBA4444": "16 bits, 4 per channel",
                  "RGB5A1": "16 bits, 1 of alpha", "PVRTC4": "compressed (not here)",
                  "PVRTC4A": "compressed (not here)", "PVRTC2": "compressed (not here)",
                  "PVRTC2A": "compressed (not here)", "ETC": "compressed (not here)",
                  "S3TC_DXT1": "compressed, 4 bits a pixel", "S3TC_DXT3": "compressed, 8 bits a pixel",
                  "S3TC_DXT5": "compressed, 8 bits a pixel", "ATC_RGB": "compressed (not here)",
                  "ATC_EXPLICIT_ALPHA": "compressed (not here)", "ATC_INTERPOLATED_ALPHA": "compressed (not here)"}),
    "Image::Format": Enumeration(
        "engine/renderer/image/Image.h", "Image", "Format", "Image formats (saveToFile of cc.RenderTexture)",
        native="Image::Format",
        about="`saveToFile` takes the number and does not use it: the file name's extension decides, `.png` "
              "or `.jpg` (any other file is not written).",
        meanings={"JPG": "JPEG", "PNG": "PNG", "TIFF": "TIFF (not written)", "WEBP": "WebP (not written)",
                  "PVR": "PVR (not written)", "ETC": "ETC (not written)", "S3TC": "S3TC (not written)",
                  "ATITC": "ATITC (not written)", "TGA": "TGA (not written)", "UNKNOWN": "none"}),
    "ParticleSystem::Mode": Enumeration(
        "engine/effects/particles/ParticleSystem.h", "ParticleSystem", "Mode",
        "Particle emitter modes (setEmitterMode)", native="ParticleSystem::Mode",
        about="How a `cc.ParticleSystem` moves its particles; each mode has its own set of properties.",
        meanings={"GRAVITY": "each flies off at a speed and is pulled by gravity (the default)",
                  "RADIUS": "each circles the emitter at a changing radius"}),
    "ParticleSystem::PositionType": Enumeration(
        "engine/effects/particles/ParticleSystem.h", "ParticleSystem", "PositionType",
        "Particle position types (setPositionType)", native="ParticleSystem::PositionType",
        about="What a `cc.ParticleSystem`'s particles move with once emitted.",
        meanings={"FREE": "nothing: they stay where they were emitted in the world, so a moving emitter "
                          "leaves a trail (the default)",
                  "RELATIVE": "the emitter's parent, not the emitter's own moves",
                  "GROUPED": "the emitter: they move as one group with it"}),
    # --- tile maps --------------------------------------------------------------------------------------------
    "TMXOrientation": Enumeration(
        "engine/effects/tilemaps/TMXRecords.h", None, "TMXOrientation",
        "Map orientations (setMapOrientation, setLayerOrientation, setOrientation of the tile maps)",
        about="How a map's tiles are laid out, as its file's `orientation` gives it (`getMapOrientation` and "
              "the layers' `getLayerOrientation` read it). `setMapOrientation` only records the number: the "
              "layers keep the layout they were made with. A layer's `setLayerOrientation` changes where the "
              "tiles it places from then on go (`setTileGID`, `getPositionAt`).",
        meanings={"TMXOrientationOrtho": "orthogonal: a grid of rectangles (\"orthogonal\")",
                  "TMXOrientationHex": "hexagonal (\"hexagonal\"), with the stagger axis, index and side length",
                  "TMXOrientationIso": "isometric: diamonds (\"isometric\")",
                  "TMXOrientationStaggered": "staggered isometric: every other row shifted (\"staggered\")"},
        arguments=(("cc.TMXTiledMap:setMapOrientation", "orientation"),
                   ("ccexp.TMXTiledMap:setMapOrientation", "orientation"),
                   ("cc.TMXLayer:setLayerOrientation", "orientation"),
                   ("ccexp.TMXLayer:setLayerOrientation", "orientation"),
                   ("cc.TMXMapInfo:setOrientation", "orientation"))),
    "TMXStaggerAxis": Enumeration(
        "engine/effects/tilemaps/TMXRecords.h", None, "TMXStaggerAxis",
        "Stagger axes (setStaggerAxis of cc.TMXMapInfo)",
        about="Which rows of a hexagonal map are shifted, as its file's `staggeraxis` gives it.",
        meanings={"TMXStaggerAxis_X": "the columns (\"x\")", "TMXStaggerAxis_Y": "the rows (\"y\")"},
        arguments=(("cc.TMXMapInfo:setStaggerAxis", "axis"),)),
    "TMXStaggerIndex": Enumeration(
        "engine/effects/tilemaps/TMXRecords.h", None, "TMXStaggerIndex",
        "Stagger indices (setStaggerIndex of cc.TMXMapInfo)",
        about="Whether the odd or the even rows (or columns) of a hexagonal map are the shifted ones, as its "
              "file's `staggerindex` gives it.",
        meanings={"TMXStaggerIndex_Odd": "the odd ones (\"odd\")", "TMXStaggerIndex_Even": "the even ones (\"even\")"},
        arguments=(("cc.TMXMapInfo:setStaggerIndex", "index"),)),
    # --- the application -------------------------------------------------------------------------------------
    "AsyncTaskPool::TaskType": Enumeration(
        "engine/core/base/AsyncTaskPool.h", "AsyncTaskPool", "TaskType", "Task pools (stopTasks)",
        native="AsyncTaskPool::TaskType",
        about="Which worker's waiting tasks `cc.AsyncTaskPool`'s `stopTasks` drops.",
        meanings={"TASK_IO": "the file worker", "TASK_NETWORK": "the network worker",
                  "TASK_OTHER": "the worker for anything else", "TASK_MAX_TYPE": "the number of workers: refused"}),
    "SetIntervalReason": Enumeration(
        "engine/platform/desktop/ApplicationProtocol.h", None, "SetIntervalReason",
        "Interval reasons (setAnimationInterval of cc.Application)", native="SetIntervalReason",
        about="Who asks for a new frame interval. The desktop application takes the interval and ignores "
              "the reason.",
        meanings={"BY_GAME": "the game", "BY_ENGINE": "the engine", "BY_SYSTEM": "the system",
                  "BY_SCENE_CHANGE": "a scene change", "BY_DIRECTOR_PAUSE": "the director's pause"}),
    # --- requests ---------------------------------------------------------------------------------------------
    "LuaMinXmlHttpRequest::ResponseType": Enumeration(
        "engine/scripting/network/LuaMinXmlHttpRequest.h", "LuaMinXmlHttpRequest", "ResponseType",
        "XMLHttpRequest response types (the field responseType)",
        about="The number in `cc.XMLHttpRequest`'s field `responseType`: it decides what the field `response` "
              "gives (`responseText` is always the body as a string). A string is read as a number, so "
              "`\"json\"` or `\"arraybuffer\"` is 0. `open` with a URL that ends in `.json` sets 4. No type "
              "decodes JSON: `require(\"cjson\").decode(request.responseText)` does (see the index's modules)."),
}
DESKTOP_KEY_MAP = "engine/platform/desktop/DesktopKeyMap.cpp"


class ScriptSourceError(Exception):
    pass


def _strip_block_comments(text: str) -> str:
    return re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)


def enum_value(given: str, known: dict) -> int:
    """An enumerator's value: a literal, a shift or an or of literals and earlier enumerators ("1 << 4")."""
    text = re.sub(r"\b(0[xX][0-9a-fA-F]+|\d+)[uUlL]*\b", r"\1", given.strip())
    shifts = text.replace("<<", " ").replace(">>", " ")
    if not re.fullmatch(r"[\w\s()|+-]+", shifts):
        raise ScriptSourceError(f"cannot read the value '{given.strip()}'")
    try:
        return int(eval(text, {"__builtins__": {}}, dict(known)))  # noqa: S307  (checked to be integer arithmetic)
    except (NameError, SyntaxError, TypeError) as error:
        raise ScriptSourceError(f"cannot read the value '{given.strip()}': {error}") from None


def parse_enum(text: str, owner, name: str) -> list:
    """The enumeration's (name, value, comment) in order; implicit values count on from the last.

    NAME is a scoped or plain enumeration's name, or "" for the first unnamed one of OWNER."""
    text = _strip_block_comments(text)
    start = 0
    if owner is not None:
        found = re.search(rf"\b(class|struct)\s+{re.escape(owner)}\b[^;{{]*\{{", text)
        if not found:
            raise ScriptSourceError(f"no class {owner}")
        start = found.end()
    head = rf"\benum\s+(?:class\s+)?{re.escape(name)}\b" if name else r"\benum\s*(?=[:{])"
    found = re.compile(head + r"[^{;]*\{").search(text, start)
    if not found:
        raise ScriptSourceError(f"no enumeration {name or '(unnamed)'}" + (f" in {owner}" if owner else ""))
    body = text[found.end():text.index("}", found.end())]
    values, value, pending, known = [], -1, [], {}
    for line in body.splitlines():
        code, _, comment = line.partition("//")
        comment = comment.strip()
        entries = [entry.strip() for entry in code.split(",") if entry.strip()]
        if not entries:
            if comment:
                pending.append(comment)
            continue
        for entry in entries:
            member, _, given = entry.partition("=")
            value = enum_value(given, known) if given.strip() else value + 1
            known[member.strip()] = value
            values.append((member.strip(), value, " ".join(pending + ([comment] if comment else []))))
            pending = []
    return values


def read_enums(source: str, enumerations: dict | None = None) -> dict:
    """KEY -> [(name, value, comment)] of each enumeration of ENUMS (or of ENUMERATIONS), read from its header."""
    enums = {}
    for key, enumeration in (ENUMS if enumerations is None else enumerations).items():
        with open(os.path.join(source, enumeration.header), encoding="utf-8") as file:
            try:
                enums[key] = parse_enum(file.read(), enumeration.owner, enumeration.name)
            except ScriptSourceError as error:
                raise ScriptSourceError(f"{enumeration.header}: {error}") from None
        unknown = sorted(set(enumeration.meanings or {}) - {name for name, _, _ in enums[key]})
        if unknown:
            raise ScriptSourceError(f"{enumeration.header}: {key} has no {', '.join(unknown)} "
                                    f"(apiref.ENUMS gives {'it a meaning' if len(unknown) == 1 else 'them meanings'})")
    return enums


def parse_desktop_keys(text: str) -> dict:
    """Engine key name -> the GLFW key names the desktop key map turns into it."""
    keys = {}
    for glfw, engine in re.findall(r"\{GLFW_KEY_(\w+),\s*K::(\w+)\}", text):
        keys.setdefault(engine, []).append(glfw)
    runs = re.findall(r"for \(int i = 0; i (<=?) (\d+); \+\+i\) \{(.*?)\n\s*\}", text, re.S)
    for comparison, bound, body in runs:
        count = int(bound) + (1 if comparison == "<=" else 0)
        for glfw, engine in re.findall(r"map\[GLFW_KEY_(\w+) \+ i\] = .*?K::(\w+)\)", body):
            keys.setdefault(engine, []).append(f"{glfw}+i for i < {count}")
    return keys


def desktop_keys(source: str, key_codes: list) -> dict:
    """Engine key name -> readable desktop keys, with the runs (digits, letters, F keys) spread out."""
    with open(os.path.join(source, DESKTOP_KEY_MAP), encoding="utf-8") as file:
        table = parse_desktop_keys(file.read())
    by_value = {value: name for name, value, _ in key_codes}
    value_of = {name: value for name, value, _ in key_codes}
    keys = {}
    for engine, glfw_names in table.items():
        for glfw in glfw_names:
            run = re.fullmatch(r"(\w+)\+i for i < (\d+)", glfw)
            if not run:
                keys.setdefault(engine, []).append(readable_key(glfw))
                continue
            first, count = run.group(1), int(run.group(2))
            for i in range(count):
                target = by_value.get(value_of[engine] + i)
                keys.setdefault(target, []).append(readable_key(first, i))
    return keys


def readable_key(glfw: str, offset: int = 0) -> str:
    """GLFW's key name as a person names the key ("KP_0", 3 -> "keypad 3"; "ENTER" -> "Return")."""
    if offset:
        if glfw in ("0", "KP_0"):
            glfw = ("KP_" if glfw.startswith("KP_") else "") + str(offset)
        elif glfw == "A":
            glfw = chr(ord("A") + offset)
        elif glfw == "F1":
            glfw = f"F{1 + offset}"
    names = {"ENTER": "Return", "KP_ENTER": "keypad Enter", "GRAVE_ACCENT": "` (grave)", "WORLD_1": "non-US #1",
             "WORLD_2": "non-US #2", "UNKNOWN": "an unknown key", "KP_DECIMAL": "keypad .",
             "KP_EQUAL": "keypad =", "KP_ADD": "keypad +", "KP_SUBTRACT": "keypad -"}
    if glfw in names:
        return names[glfw]
    if glfw.startswith("KP_"):
        return "keypad " + glfw[3:].replace("_", " ").lower()
    if len(glfw) == 1:
        return glfw
    return glfw.replace("_", " ").capitalize()


class Block:
    """One function's description from a comment block next to its registration."""

    def __init__(self, names, where, module=False, player=False):
        self.names, self.where = names, where
        self.module = module  # an "@module" block: names the module, its forms call the module's functions
        self.player = player  # an "@player" block: a function only the player registers (PLAYER_REGISTRATIONS)
        self.forms, self.calls, self.notes = [], [], []
        self.kinds = None  # (enumeration key, {NAME: meaning})
        self.kinds_base = None  # the enumerator scripts count from, when they pass offsets
        self.last = None  # (list, index) of the form or call a wrapped line continues


FORM = re.compile(r"(?:[A-Za-z_][\w.]*[:.])?([A-Za-z_]\w*)\(")


def is_form(content: str, block: Block) -> bool:
    """A call of one of the block's own functions ("obj:create(", "cc.Sprite:create(", "release_print(")."""
    if block.module:
        return any(re.match(rf"{re.escape(name)}[:.]\w+\(", content) for name in block.names)
    found = FORM.match(content)
    return bool(found) and found.group(1) in {re.split(r"[:.]", name)[-1] for name in block.names}


MEANING = re.compile(r"([A-Z][A-Z0-9_]*):\s*(.+)")


def parse_blocks(text: str, where: str) -> list:
    """The description blocks of one source file."""
    blocks, block, in_kinds = [], None, False
    for number, line in enumerate(text.splitlines(), 1):
        head = re.match(r"\s*//\s*@(script|module|player)\s+(.+)", line)
        if head:
            module, player = head.group(1) == "module", head.group(1) == "player"
            if (block is not None and block.module == module and block.player == player
                    and not (block.forms or block.calls or block.notes or block.kinds)):
                block.names += head.group(2).split()  # names over several lines
            else:
                block = Block(head.group(2).split(), f"{where}:{number}", module, player)
                blocks.append(block)
            in_kinds = False
            continue
        body = re.match(r"\s*//\s{2,}(\S.*)", line) if block else None
        if not body:
            block = None
            continue
        content = body.group(1).rstrip()
        if re.match(r"\s*//\s{6,}\S", line) and block.last is not None:
            # A line indented further continues the entry above (a long form wrapped).
            entries, index = block.last
            entries[index] += " " + content
            continue
        meaning = MEANING.fullmatch(content)
        if in_kinds and meaning:
            block.kinds[1][meaning.group(1)] = meaning.group(2)
            continue
        in_kinds = False
        block.last = None
        if content.startswith("kinds "):
            # "kinds KEY", or "kinds KEY from NAME" when scripts pass the offset from NAME's number.
            key, _, base = content[len("kinds "):].strip().partition(" from ")
            block.kinds = (key.strip(), {})
            block.kinds_base = base.strip() or None
            in_kinds = True
        elif content.startswith("calls "):
            block.calls.append(content[len("calls "):].strip())
            block.last = (block.calls, len(block.calls) - 1)
        elif is_form(content, block):
            block.forms.append(content)
            block.last = (block.forms, len(block.forms) - 1)
        elif block.notes and not block.notes[-1].endswith((".", ":")):
            block.notes[-1] += " " + content  # a note wrapped over lines
        else:
            block.notes.append(content)
    return blocks


def registers_module(text: str, name: str) -> bool:
    """Whether a source names the module in its code (a preload entry), not only in comments."""
    code = re.sub(r"//[^\n]*", "", _strip_block_comments(text))
    return f'"{name}"' in code


def read_blocks(source: str, enums: dict) -> dict:
    """Function name (as in the @script line) -> Block, from every script source; an "@module NAME" block
    under 'require("NAME")'."""
    described = {}
    for folder in SCRIPT_SOURCE_FOLDERS:
        for root, dirs, files in os.walk(os.path.join(source, folder)):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith(SCRIPT_SOURCE_SUFFIXES):
                    continue
                path = os.path.join(root, name)
                with open(path, encoding="utf-8", errors="replace") as file:
                    text = file.read()
                if "@script" not in text and "@module" not in text and "@player" not in text:
                    continue
                for block in parse_blocks(text, os.path.relpath(path, source)):
                    check_block(block, enums)
                    if block.module:
                        # The player's modules are not all in the runner's state: the block sits by the
                        # registration instead.
                        for module in block.names:
                            if not registers_module(text, module):
                                raise ScriptSourceError(f"{block.where}: no registration of the module "
                                                        f'"{module}" in this file')
                    if block.player:
                        for function in block.names:
                            if not registers_module(text, re.split(r"[.:]", function)[-1]):
                                raise ScriptSourceError(f"{block.where}: no registration of {function} in this file")
                    for function in (f'require("{n}")' for n in block.names) if block.module else block.names:
                        if function in described:
                            raise ScriptSourceError(f"{block.where}: {function} is described at "
                                                    f"{described[function].where} too")
                        described[function] = block
    return described


def check_block(block: Block, enums: dict):
    if not block.forms:
        raise ScriptSourceError(f"{block.where}: the block of {' '.join(block.names)} has no call form")
    if block.kinds is not None:
        key, meanings = block.kinds
        if key not in enums:
            raise ScriptSourceError(f"{block.where}: no enumeration {key} (apiref.ENUMS names them)")
        names = {name for name, _, _ in enums[key]}
        if block.kinds_base is not None and block.kinds_base not in names:
            raise ScriptSourceError(f"{block.where}: {key} has no {block.kinds_base}")
        for name in meanings:
            if name not in names:
                raise ScriptSourceError(f"{block.where}: {key} has no {name}")


def kind_text(kind: str) -> str:
    """The script-side reading of an argument or result kind."""
    if kind in PLAIN_KINDS:
        return PLAIN_KINDS[kind]
    parts = kind.split(":")
    if parts[0] in ("object", "owned") and len(parts) >= 2:
        return f"{parts[1]} or nil" if parts[0] == "object" and len(parts) == 3 else parts[1]
    if parts[0] == "present" and len(parts) >= 2:
        return parts[1]
    if parts[0] == "objects" and len(parts) >= 2:
        return "{" + parts[1] + ", ...}"
    if parts[0] == "listed":
        return "array of objects"
    if parts[0] == "out":
        return "nil"
    return kind


def result_text(result: str | None) -> str:
    if result in (None, "", "none"):
        return ""
    if result == "self":
        return " -> self"
    return " -> " + kind_text(result)


def arg_text(arg) -> str:
    """An argument's kind; object kinds name their script type, which the parser keeps in the conversion."""
    if arg.kind in ("object", "present", "objects"):
        for value in vars(arg.meaning).values():
            found = re.search(r'"([A-Za-z_][\w.]*)"', value) if isinstance(value, str) else None
            if found:
                return kind_text(f"{arg.kind}:{found.group(1)}:")
    return kind_text(arg.kind)


def form_text(function, form, call: str) -> str:
    args = ", ".join(f"{arg.name}: {arg_text(arg)}" for arg in form.args)
    return f"`{call}({args}){result_text(form.result or function.result)}`"


class Reference:
    """What the pages show: per module, classes (script type -> record) and plain functions."""

    def __init__(self, blocks=None, enums=None):
        self.modules = {}
        self.blocks = blocks or {}  # function name -> Block
        self.enums = enums or {}  # ENUMS key -> [(name, value, comment)]
        self.preloads = set()  # modules the live state's require loads

    def module(self, name: str) -> dict:
        return self.modules.setdefault(name, {"classes": {}, "functions": set(), "objects": {}})

    def add_class(self, module: str, lua: str, base: str) -> dict:
        classes = self.module(module)["classes"]
        record = classes.setdefault(lua, {"base": "", "described": {}, "live": set(), "is_live": False})
        if base and base not in ("-", "tolua_commonclass"):
            record["base"] = base
        return record


def read_live(text: str, reference: Reference):
    for line in text.splitlines():
        fields = line.split("\t")
        if fields[0] == "class" and len(fields) == 4:
            module = fields[2].split(".")[0] if "." in fields[2] else fields[1]
            reference.add_class(module, fields[2], fields[3])["is_live"] = True
        elif fields[0] == "method" and len(fields) == 3:
            module = fields[1].split(".")[0] if "." in fields[1] else None
            for candidate in ([module] if module else list(reference.modules)):
                record = reference.module(candidate)["classes"].get(fields[1])
                if record is not None:
                    record["live"].add(fields[2])
                    break
        elif fields[0] == "function" and len(fields) == 3:
            reference.module(fields[1])["functions"].add(fields[2])
        elif fields[0] == "object" and len(fields) == 2:
            reference.module(object_module(reference, fields[1]))["objects"].setdefault(fields[1], set())
        elif fields[0] == "preload" and len(fields) == 2:
            reference.preloads.add(fields[1])
        elif fields[0] == "objmethod" and len(fields) == 3:
            objects = reference.module(object_module(reference, fields[1]))["objects"]
            objects.setdefault(fields[1], set()).add(fields[2])


def object_module(reference: Reference, metatable: str) -> str:
    """The module an object type belongs to ("XiangqiMetatable" -> "Xiangqi"), else "objects"."""
    owners = [name for name in reference.modules if metatable.startswith(name) and name != "objects"]
    return max(owners, key=len) if owners else "objects"


def read_described(descriptions: list, reference: Reference):
    for description in descriptions:
        for cls in description.classes:
            module = cls.lua.split(".")[0] if "." in cls.lua else cls.module
            record = reference.add_class(module, cls.lua, cls.base)
            for function in cls.functions:
                record["described"][function.name] = function
            for name in cls.manual:
                record["described"].setdefault(name, None)


def live_dump(luarun: str) -> str:
    with tempfile.TemporaryDirectory(prefix="apiref-") as folder:
        script = os.path.join(folder, "dump.lua")
        with open(script, "w", encoding="utf-8") as file:
            file.write(DUMP_SCRIPT)
        run = subprocess.run([luarun, script], capture_output=True, text=True)
    if run.returncode != 0:
        raise RuntimeError(f"{luarun} failed ({run.returncode}): {run.stderr.strip()[-2000:]}")
    return run.stdout


def anchor(title: str) -> str:
    """The anchor a Markdown renderer gives a heading."""
    return re.sub(r"[^a-z0-9 _-]", "", title.lower()).replace(" ", "-")


# A form's callee: the receiver ("obj", a class, a module, a variable) with its separator, and the function.
CALLEE = re.compile(r"(?:(?P<receiver>[A-Za-z_][\w.]*)(?P<separator>[:.]))?(?P<function>[A-Za-z_]\w*)\(")


def split_function(full: str) -> tuple:
    """("cc.Spawn", "create") of "cc.Spawn:create"; ("Xiangqi", "newPosition") of "Xiangqi.newPosition";
    ("", "release_print") of a global."""
    owner, _, function = full.rpartition(":") if ":" in full else full.rpartition(".")
    return owner, function


def forms_of(block: Block, full: str) -> list:
    """The forms FULL's entry shows. A block describing several functions may give each its own forms; a
    function it gives none shows the forms written for the first function that has some, with that
    function's class (or module) and name replaced by FULL's, so that every entry reads as a call of
    itself (one block serves cc.EventListenerKeyboard:create and cc.EventListenerMouse:create)."""
    owner, function = split_function(full)
    described = [split_function(name) for name in block.names]
    owners = {described_owner for described_owner, _ in described if described_owner}

    def calls(form: str, wanted_owner: str, wanted_function: str) -> bool:
        found = CALLEE.match(form)
        if not found or found.group("function") != wanted_function:
            return False
        # A receiver that names one of the block's classes must be the entry's; "obj" or a variable fits all.
        return found.group("receiver") not in owners or found.group("receiver") == wanted_owner

    own = [form for form in block.forms if calls(form, owner, function)]
    if own:
        return own
    template = next(([form for form in block.forms if calls(form, *name)] for name in described
                     if any(calls(form, *name) for form in block.forms)), block.forms)

    def renamed(form: str) -> str:
        found = CALLEE.match(form)
        if not found:
            return form
        receiver = found.group("receiver")
        if receiver in owners and owner:
            receiver = owner
        callee = (f"{receiver}{found.group('separator')}" if receiver else "") + function
        return callee + form[found.end() - 1:]

    return [renamed(form) for form in template]


def block_lines(block: Block, enums: dict, indent: str = "  ", full: str | None = None) -> list:
    """A block's entry; under FULL ("cc.Sprite:create", "Xiangqi.newPosition", a global's name), one of the
    functions the block describes, the forms that call it (forms_of)."""
    forms = block.forms if full is None else forms_of(block, full)
    lines = [f"{indent}- `{form}`" for form in forms]
    lines += [f"{indent}- calls `{call}`" for call in block.calls]
    if block.kinds is not None:
        key, meanings = block.kinds
        title = ENUMS[key].title
        members = enums.get(key, [])
        base = next((value for member, value, _ in members if member == block.kinds_base), 0)
        counted = f", counted from {block.kinds_base} ({base})" if block.kinds_base else ""
        lines.append(f"{indent}- the numbers (`{key}`{counted}; all of them in "
                     f"[{title}](constants.md#{anchor(title)})):")
        for member, value, _ in members:
            if meanings and member not in meanings:
                continue
            value -= base
            meaning = meanings.get(member, "")
            lines.append(f"{indent}  - {value} `{member}`" + (f": {meaning}" if meaning else ""))
    lines += [f"{indent}- {note}" for note in block.notes]
    return lines


def function_lines(lua: str, name: str, function, block: Block | None = None, enums: dict | None = None) -> list:
    if block is not None:
        return [f"- `{name}` — hand-written"] + block_lines(block, enums or {}, full=f"{lua}:{name}")
    if function is None:
        return [f"- `{name}` — hand-written; arguments not described"]
    if function.kind == "method":
        call, kind = f"obj:{name}", "method"
    elif function.kind == "constructor":
        # Called with a colon like every class function: the class table is the hidden first argument,
        # so a dot call either fails or drops the first argument into its place.
        call, kind = f"{lua}:{name}", "constructor"
    else:
        call, kind = f"{lua}:{name}", "static"
    forms = [form for form in function.forms if form.can_succeed] or function.forms
    head = f"- `{name}` — {kind}" + (", overloaded: the first form that fits is called" if function.overloaded else "")
    lines = [head] + [f"  - {form_text(function, form, call)}" for form in forms]
    for argument, key in enum_arguments(f"{lua}:{name}", forms):
        title = ENUMS[key].title
        lines.append(f"  - `{argument}`: a number of [{title}](constants.md#{anchor(title)})")
    lines += [f"  - {note}" for note in function.notes]
    return lines


# The conversions a description's C++ applies to an argument: static_cast<T>(...) and the functional
# form stage2d::T(...). Whether T is an enumeration the engine's headers say (engine_enumerations).
CONVERSION = re.compile(r"static_cast<\s*(?:stage2d::)?([\w:]+)\s*>\s*\(|(?<![\w:.>])stage2d::([\w:]+)\s*\(")


def _parenthesised(text: str, start: int) -> str:
    """The text inside the parenthesis that opens at START."""
    depth = 0
    for index in range(start, len(text)):
        if text[index] == "(":
            depth += 1
        elif text[index] == ")":
            depth -= 1
            if depth == 0:
                return text[start + 1:index]
    return ""


def converted_arguments(form) -> list:
    """(type after "stage2d::", argument) of each conversion in FORM's C++ whose operand uses exactly one of
    its arguments ("static_cast<stage2d::CameraFlag>(stage2d::lowBits<uint16_t>(flag))" gives
    ("CameraFlag", "flag")); the type may be no enumeration at all."""
    names = {arg.name for arg in form.args}
    found = []
    expression = form.expression or ""
    for match in CONVERSION.finditer(expression):
        used = set(re.findall(r"\b\w+\b", _parenthesised(expression, match.end() - 1))) & names
        if len(used) == 1:
            found.append((match.group(1) or match.group(2), used.pop()))
    return found


def enum_arguments(function: str, forms: list) -> list:
    """(argument, ENUMS key) of the arguments that take an enumeration's numbers, in order of appearance."""
    by_native = {enumeration.native: key for key, enumeration in ENUMS.items() if enumeration.native}
    found = []
    for form in forms:
        names = {arg.name for arg in form.args}
        found += [(argument, by_native[native]) for native, argument in converted_arguments(form)
                  if native in by_native]
        for key, enumeration in ENUMS.items():
            found += [(argument, key) for named, argument in enumeration.arguments
                      if named == function and argument in names]
    return list(dict.fromkeys(found))


class EngineEnumeration(typing.NamedTuple):
    """Where an enumeration of the engine is declared: its header, enclosing class (or None) and name."""

    header: str
    owner: str | None
    name: str


# The scopes of a header: an enumeration, a namespace, a class (or struct or union), any other brace, an
# alias ("using Name = Type;").
SCOPE = re.compile(r"\benum\s+(?:class\s+|struct\s+)?(?P<enum>\w*)\s*(?::\s*[\w:\s]+)?\{"
                   r"|\bnamespace\s+(?P<namespace>[\w:]+)\s*\{"
                   r"|\b(?:class|struct|union)\s+(?P<class>\w+)\s*(?:final\s*)?(?::[^;{}()]*)?\{"
                   r"|\busing\s+(?P<alias>\w+)\s*=\s*(?:typename\s+)?(?P<target>[\w:]+)\s*;"
                   r"|[{}]")


def header_enumerations(text: str) -> tuple:
    """The named enumerations a header declares, as {qualified name: (owner or None, name)}, and its aliases as
    {qualified name: [candidate qualified targets, innermost scope first]}; qualified names leave out the
    stage2d namespace ("ui::ListView::Gravity")."""
    text = re.sub(r"//[^\n]*", "", _strip_block_comments(text))
    text = re.sub(r'"(?:[^"\\\n]|\\.)*"', '""', text)
    enums, aliases, stack = {}, {}, []  # stack: (kind, name) of the open scopes

    def qualified(*names):
        parts = [part for kind, name in stack if kind for part in name.split("::")] + list(names)
        return "::".join(parts[1:] if parts[:1] == ["stage2d"] else parts)

    for match in SCOPE.finditer(text):
        if match.group("enum") is not None:
            if match.group("enum"):
                owner = next((name for kind, name in reversed(stack) if kind == "class"), None)
                enums[qualified(match.group("enum"))] = (owner, match.group("enum"))
            stack.append((None, None))
        elif match.group("namespace"):
            stack.append(("namespace", match.group("namespace")))
        elif match.group("class"):
            stack.append(("class", match.group("class")))
        elif match.group("alias"):
            target = match.group("target").removeprefix("::").removeprefix("stage2d::")
            # The target as written, looked up from the innermost scope outwards.
            prefixes, scope = [], qualified()
            while True:
                prefixes.append(scope)
                if not scope:
                    break
                scope = scope.rpartition("::")[0]
            aliases[qualified(match.group("alias"))] = [f"{prefix}::{target}" if prefix else target
                                                        for prefix in prefixes]
        elif match.group(0) == "{":
            stack.append((None, None))
        elif stack:
            stack.pop()
    return enums, aliases


def engine_enumerations(source: str, folder: str = "engine") -> dict:
    """Every named enumeration under SOURCE/FOLDER's headers, and every alias of one, by qualified name
    ("ui::EditBox::InputMode", an alias, gives the enumeration EditBoxImpl::InputMode of its header)."""
    found, aliases = {}, {}
    for root, dirs, files in os.walk(os.path.join(source, folder)):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(".h"):
                continue
            path = os.path.join(root, name)
            with open(path, encoding="utf-8", errors="replace") as file:
                enums, named = header_enumerations(file.read())
            header = os.path.relpath(path, source)
            for qualified, (owner, enum) in enums.items():
                found.setdefault(qualified, EngineEnumeration(header, owner, enum))
            for alias, targets in named.items():
                aliases.setdefault(alias, targets)
    for _ in range(len(aliases)):  # aliases of aliases
        resolved = {alias: next(found[target] for target in targets if target in found)
                    for alias, targets in aliases.items()
                    if alias not in found and any(target in found for target in targets)}
        if not resolved:
            break
        found.update(resolved)
    return found


def enum_typed_arguments(descriptions: list, enumerations: dict) -> list:
    """(script type, function, argument, type) of every argument a description converts to an engine
    enumeration: the numbers a script must pass there."""
    found = []
    for description in descriptions:
        for cls in description.classes:
            for function in cls.functions:
                for form in function.forms:
                    found += [(cls.lua, function.name, argument, native)
                              for native, argument in converted_arguments(form) if native in enumerations]
    return list(dict.fromkeys(found))


def untabulated_arguments(descriptions: list, enumerations: dict) -> list:
    """The enumeration-typed arguments whose numbers the constants page lacks ("cc.Label:setOverflow
    overflow: Label::Overflow")."""
    tabulated = {enumeration.native for enumeration in ENUMS.values() if enumeration.native}
    return [f"{lua}:{function} {argument}: {native}"
            for lua, function, argument, native in enum_typed_arguments(descriptions, enumerations)
            if native not in tabulated]


def class_page(lua: str, record: dict, blocks: dict | None = None, enums: dict | None = None) -> list:
    blocks = blocks or {}
    lines = [f"## {lua}", ""]
    if record["base"]:
        lines += [f"Base: {record['base']} (its functions apply too).", ""]
    names = set(record["described"]) | record["live"]
    if record["is_live"]:
        # What a script finds: the live names (described ones not registered are left out).
        names = record["live"] | {n for n in record["described"] if n in record["live"]}
    for name in sorted(names):
        described = record["described"].get(name)
        block = blocks.get(f"{lua}:{name}")
        if described is None and block is None and name not in record["live"]:
            continue
        lines += function_lines(lua, name, described, block, enums)
    if not names:
        lines.append("No functions of its own.")
    lines.append("")
    return lines


def plain_function_lines(full: str, block: Block | None, enums: dict) -> list:
    if block is None:
        return [f"- `{full}` — arguments not described"]
    return [f"- `{full}`"] + block_lines(block, enums, full=full)


def module_page(name: str, module: dict, blocks: dict | None = None, enums: dict | None = None) -> str:
    blocks, enums = blocks or {}, enums or {}
    title = "Global functions" if name == "_G" else f"Module `{name}`"
    lines = [f"# {title}", "",
             "Methods are called on an object (`obj:name(...)`), static functions on the class "
             "(`Class:name(...)`). Argument kinds: a table such as `{x, y}` is a table with those fields; "
             "\"X or nil\" accepts nil. The numbers that callbacks receive are tabulated in "
             "[constants](constants.md).", ""]
    if module["functions"]:
        lines += ["## Functions", ""]
        for function in sorted(module["functions"]):
            full = function if name == "_G" else f"{name}.{function}"
            lines += plain_function_lines(full, blocks.get(full), enums)
        lines.append("")
    for lua in sorted(module["classes"]):
        lines += class_page(lua, module["classes"][lua], blocks, enums)
    for object_name in sorted(module["objects"]):
        lines += [f"## Objects with the metatable {object_name}", ""]
        for method in sorted(module["objects"][object_name]):
            full = f"{object_name}:{method}"
            lines += plain_function_lines(full, blocks.get(full), enums)
        lines.append("")
    return "\n".join(lines)


def registered_names(reference: Reference) -> set:
    """Every function name a description block may use: Class:name, module.name, a global, Object:name."""
    names = set()
    for module_name, module in reference.modules.items():
        for lua, record in module["classes"].items():
            if record["is_live"]:
                names |= {f"{lua}:{name}" for name in record["live"]}
        for function in module["functions"]:
            names.add(function if module_name == "_G" else f"{module_name}.{function}")
        for object_name, methods in module["objects"].items():
            names |= {f"{object_name}:{method}" for method in methods}
    return names


def stale_blocks(reference: Reference) -> list:
    """Blocks that describe a function no state registers (renamed or removed)."""
    names = registered_names(reference)
    return sorted(f"{block.where}: {name}" for name, block in reference.blocks.items()
                  if name not in names and not block.module and not block.player)


# The functions only the player registers (its shell's native modules), which
# the script runner's live state lacks: (source file, pattern of a registered
# name, how scripts reach it). Each must have an "@player" block, and each
# "@player" block must name one of them.
PLAYER_REGISTRATIONS = (
    ("app/services/OSNative.cpp", r'\{"(\w+)",\s*\w+\}', "OSNative.{}"),
    ("app/shell/NativeModuleRegistration.cpp", r'lua_register\(L,\s*"(\w+)"', "{}"),
)


def player_functions(source: str) -> list:
    """The functions the player registers beyond the live state, as scripts call them."""
    names = []
    for path, pattern, reached in PLAYER_REGISTRATIONS:
        with open(os.path.join(source, path), encoding="utf-8") as file:
            code = re.sub(r"//[^\n]*", "", _strip_block_comments(file.read()))
        names += [reached.format(name) for name in re.findall(pattern, code)]
    return names


def player_problems(reference: Reference, functions: list) -> list:
    """A player function without a block, or an "@player" block of a function the player does not register."""
    described = {name for name, block in reference.blocks.items() if block.player}
    return ([f"{name}: registered by the player, not described (an @player block)"
             for name in functions if name not in described]
            + [f"{reference.blocks[name].where}: {name} is not registered by the player"
               for name in sorted(described - set(functions))])


def player_page(reference: Reference, functions: list) -> str:
    lines = ["# The player's own functions", "",
             "The player (`stage2d-player`) registers these besides the modules of the other pages; "
             "`stage2d-luarun` has none of them, so a script that must also run there tests for them first "
             "(`if OSNative then ... end`).", ""]
    tables = {}
    for name in functions:
        tables.setdefault(name.split(".")[0] if "." in name else "", []).append(name)
    # As the module pages have them: global functions under "Functions", a table's under its name.
    for table in sorted(tables):
        lines += [f"## {table}" if table else "## Functions", ""]
        for name in tables[table]:
            shown = name.split(".", 1)[1] if table else name
            lines += [f"- `{shown}` — hand-written"] + block_lines(reference.blocks[name], reference.enums, full=name)
        lines.append("")
    return "\n".join(lines)


def constants_page(source: str, enums: dict) -> str:
    lines = ["# Numbers scripts use", "",
             "The script interface has no named constants: scripts pass and receive these numbers. They are "
             "read from the engine's own enumerations when the reference is built.", ""]
    lines += [f"- [{ENUMS[key].title}](#{anchor(ENUMS[key].title)})" for key in ENUMS if key in enums] + [""]
    keys = desktop_keys(source, enums["KeyCode"]) if "KeyCode" in enums else {}
    for key, enumeration in ENUMS.items():
        if key not in enums:
            continue
        meanings = enumeration.meanings or {}
        where = f"`{key}`" if enumeration.name else f"The unnamed enumeration of `{enumeration.owner}`"
        lines += [f"## {enumeration.title}", "", f"{where} in `{enumeration.header}`.", ""]
        if enumeration.about:
            lines += [enumeration.about, ""]
        if key == "KeyCode":
            lines += ["What a keyboard listener's handlers receive. The desktop keys that give each code are "
                      "listed; a code without one is never sent on the desktop.", "",
                      "| number | name | desktop keys |", "|---|---|---|"]
            lines += [f"| {value} | `{name}` | {', '.join(keys.get(name, [])) or '—'} |"
                      for name, value, _ in enums[key]]
        else:
            lines += ["| number | name | note |", "|---|---|---|"]
            lines += [f"| {value} | `{name}` | {meanings.get(name, comment)} |" for name, value, comment in enums[key]]
        lines.append("")
    return "\n".join(lines)


# How to read an entry: the argument kinds that are not plain Lua types.
READING = [
    "## Reading an entry", "",
    "Each function shows its call forms, `name: kind` for each argument and `-> result` (`self`: the object "
    "itself, for chaining). An overloaded function runs the first form whose arguments fit. A table kind lists "
    "its fields (`{x, y}`, `{r, g, b, a} (0-1)`); `cc.Node or nil` takes an object of that class or nil.", "",
    "A class's own functions (constructors and static functions) are called with a colon, as their forms "
    "show: `cc.Node:new()`, `cc.Sprite:create(file)`. The class table is their hidden first argument, so a "
    "dot call (`cc.DrawNode.new(4)`) fails with wrong arguments or silently takes its first argument as that "
    "table's place. Methods are called on an object, also with a colon: `node:getPositionX()`.", "",
    f"- `{PLAIN_KINDS['callback']}`: the form takes a function there (any value fits) but never calls it; "
    "what the engine would report through it does not reach the script, and an operation that would report "
    "its end still runs, its result dropped.",
    f"- `{PLAIN_KINDS['never']}`: the engine's argument has no script form (skeleton data, track entries and "
    "the like), so no call matches that form: a call made so fails as one with wrong arguments does. The "
    "page lists such a form only when the function has no other.",
    "- `-> constructed`: the result of a constructor (`new`): a new object of the class the call names "
    "(`cc.Sprite:new()` gives a `cc.Sprite`), not yet initialised (a class's `init...` functions do that; its "
    "`create` functions make and initialise in one call). Like a `create` result, the engine lets it go at "
    "the end of the frame unless something holds it (a parent, a running action, `retain`). A class without "
    "a constructor of its own has no `new` entry, and `new` called on it raises an error rather than making "
    "an object of a base class.",
    "",
    "Reading an error: \"cc.Node:setPosition has wrong number of arguments: 3, was expecting 1\" names the "
    "count given and a count the function takes: one fixed number per function, not always its smallest or "
    "largest (`setPosition` takes a point or x and y). A function that lists several forms tries each form of "
    "the count given, and when none of them takes the values, as when the count is right but an argument is "
    "of the wrong type, it answers with the same message: `node:setPosition(\"a\", \"b\")` reads \"... wrong "
    "number of arguments: 2, was expecting 1\", and \"2, was expecting 2\" elsewhere means that no form of two "
    "arguments accepts those values; compare them with the forms' kinds. A form that takes `(no value fits)` is "
    "one no script can call, so a call of its count always ends in that message. A function with one form "
    "says \"invalid arguments in function '...'\" instead when an argument is of the wrong type.",
]


def modules_section(reference: Reference) -> list:
    """The modules a script loads with require: the described ones ("@module" blocks), then the others."""
    described = {name[len('require("'):-2]: block for name, block in reference.blocks.items() if block.module}
    lines = ["## Modules loaded with require", "",
             "Besides the global tables above, `require(NAME)` loads these modules.", ""]
    for name in sorted(described):
        lines += [f'- `require("{name}")`'] + block_lines(described[name], reference.enums)
    others = sorted(reference.preloads - set(described))
    if others:
        lines += [f"- also, not described here: "
                  + ", ".join(f"`{name}`" for name in others)]
    return lines


def write_reference(reference: Reference, out: str, source: str | None = None, player: list | None = None) -> list:
    os.makedirs(out, exist_ok=True)
    written = []
    for name in sorted(reference.modules):
        module = reference.modules[name]
        if not (module["classes"] or module["functions"] or module["objects"]):
            continue
        bindgen.write_if_changed(os.path.join(out, f"{name}.md"),
                                 module_page(name, module, reference.blocks, reference.enums))
        written.append(name)
    index = ["# Script API reference", "",
             "Generated at build time from the binding descriptions, the description blocks of the hand-written "
             "registrations and the live script state; one page per module, and the numbers scripts use "
             "(key codes, handler kinds, widget event kinds) on [constants](constants.md).", ""]
    for name in written:
        module = reference.modules[name]
        index.append(f"- [{name}]({name}.md): {len(module['classes'])} classes, "
                     f"{len(module['functions'])} functions")
    if source is not None and reference.enums:
        bindgen.write_if_changed(os.path.join(out, "constants.md"), constants_page(source, reference.enums))
        index.append("- [constants](constants.md): the numbers scripts pass and receive (key codes, handler kinds, "
                     "widget events, ccui layout and widget settings, text alignments, transition and particle "
                     "settings, XMLHttpRequest response types, ...)")
    if player:
        bindgen.write_if_changed(os.path.join(out, "player.md"), player_page(reference, player))
        index.append(f"- [player](player.md): {len(player)} functions that only the player registers "
                     "(the `OSNative` table, `MessageBox`, ...)")
    index += [""] + READING + [""] + modules_section(reference)
    bindgen.write_if_changed(os.path.join(out, "README.md"), "\n".join(index) + "\n")
    # Pages of modules a state no longer has go.
    kept = {f"{name}.md" for name in written} | {"README.md", "constants.md"} | ({"player.md"} if player else set())
    for name in os.listdir(out):
        if name.endswith(".md") and name not in kept:
            os.remove(os.path.join(out, name))
    return written


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--luarun", required=True, help="the script runner that dumps the live state")
    parser.add_argument("--source", required=True, help="the source tree (description blocks, enumerations)")
    parser.add_argument("--out", required=True, help="folder for the pages")
    parser.add_argument("descriptions", nargs="+")
    options = parser.parse_args(argv)
    try:
        descriptions = bindgen.read_descriptions(options.descriptions)
        enums = read_enums(options.source)
        blocks = read_blocks(options.source, enums)
        dump = live_dump(options.luarun)
        player = player_functions(options.source)
    except (bindgen.DescriptionError, ScriptSourceError, OSError, RuntimeError) as error:
        print(f"apiref: {error}", file=sys.stderr)
        return 1
    reference = Reference(blocks, enums)
    read_described(descriptions, reference)
    read_live(dump, reference)
    stale = stale_blocks(reference)
    if stale:
        print("apiref: description blocks of functions no script state registers:\n  " + "\n  ".join(stale),
              file=sys.stderr)
        return 1
    problems = player_problems(reference, player)
    if problems:
        print("apiref: the player's own functions:\n  " + "\n  ".join(problems), file=sys.stderr)
        return 1
    write_reference(reference, options.out, options.source, player)
    return 0


if __name__ == "__main__":
    sys.exit(main())
