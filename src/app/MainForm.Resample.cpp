// ResampleMap: the resampler applied to the main window's picture.
#include "app/MainUnit.h"
#include "view/Color.h"

namespace skarnel {

void ResampleMap(int level, TBitmap&& seed) {
    TMainForm& form = *MainForm;
    if (level < 0 || level >= ZoomLevelCount) return;
    form.ImageMap->ShowLevel({form.SourceBitmap.get(), form.MapPixelFormat, level, form.ZoomFactors},
                             std::move(seed));
}

} // namespace skarnel
