#pragma once

namespace stage2d::network {

// Connects this library to the director, which sits below it and cannot call
// it: results reach the engine thread on whatever scheduler the director uses
// (followed through its scheduler hook, null once it goes), and hot-update
// events go synchronously through the event dispatcher of the director that
// exists when they are raised (dropped when there is none). The start-up
// calls it once, before or after the director is made; objects of this
// library made afterwards take the scheduler of that moment.
void connectToDirector();

// Undoes connectToDirector (tests and shut-down).
void disconnectFromDirector();

}  // namespace stage2d::network
