#pragma once

// Drops every type's remembered member look-ups (see the __index of the class
// events). For code that writes into a type metatable directly; the tolua_
// registration functions and script assignments to a class call it themselves.
void tolua_classes_changed();
