#pragma once
// Rendering one node off-screen into a new image, at once.

namespace stage2d {
class Image;
class Node;
}  // namespace stage2d

namespace stage2d::utils {

// The node drawn with its content's bottom-left corner at the picture's, at
// `scale` times its content size, rows top first. The renderer renders once
// to make it. Null for a null node, a scale that is not positive, or a size
// (after scaling) with no whole pixel. The caller owns (releases) the image.
Image* captureNode(Node* startNode, float scale = 1.0f);

}  // namespace stage2d::utils
