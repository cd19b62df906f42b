#pragma once

namespace kalbex {

// What the controller and the overlays ask of the reference-image overlays.
class ImageOverlayControlling {
  public:
    virtual ~ImageOverlayControlling() = default;
    // Interactive images and their toolbar while the image tool is active in a pass; click-through
    // otherwise. Switching it on while already on deselects.
    virtual void setEditing(bool editing) = 0;
    // Removes the selected image, if any.
    virtual void deleteSelected() = 0;
    // Adds the clipboard image, or tells the user there is none.
    virtual void pasteImage() = 0;
};

}  // namespace kalbex
