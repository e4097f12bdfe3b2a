#pragma once

class QDialog;

// The look the two update windows share: a fixed size, a white background, text in the colour of
// tooltips, and a place in the middle of the screen.
void applyUpdateWindowLook(QDialog &window);
