// ResampleMap: the resampler applied to the main window's picture.
#include "app/MainUnit.h"
#include "view/Color.h"

namespace skarnel {

void ResampleMap(int level) {
    TMainForm& form = *MainForm;
    if (!ResampleBitmap(*form.SourceBitmap, *form.ViewBitmap, level, form.MapPixelFormat, form.ZoomFactors))
        return;
    form.ImageMap->SetWidth(form.ViewBitmap->Width());
    form.ImageMap->SetHeight(form.ViewBitmap->Height());
}

} // namespace skarnel
