#pragma once

// The framework reads the window system's events only when their connection
// becomes readable. A call on that connection made elsewhere (OpenGL's render
// thread on every frame, or a pointer query from a timer) reads the events
// that have arrived into the connection's own queue, where they wait unseen
// until the next event comes: a hover, a button release or a close acted on
// only when the mouse moves again, or never.
//
// Call this often on the message thread. When events wait so, it sends the
// framework's hidden message window an event of no meaning, whose arrival
// wakes the loop, and the loop then takes every waiting event. Returns whether
// it did.
bool wakeForWaitingWindowEvents();
