/*
 * Draws from Qt's shared global generator, where bounded(1000) gives 0 to 999.
 */
#include "core/platform/randomsource.h"

#include <QRandomGenerator>

int SystemRandom::below1000() {
    return int(QRandomGenerator::global()->bounded(1000));
}
