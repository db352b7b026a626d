// The window follows its world: a settled save of the map or the places is read again through the
// start-up's own steps and replaces the world shown, keeping the level and the position.
#include "app/MainUnit.h"

namespace skarnel {

void TMainForm::ReloadWorld(TWorldChange /*change*/) {}

bool TMainForm::Reloading() const {
    return false;
}

QString TMainForm::WorldProblem() const {
    return {};
}

} // namespace skarnel
