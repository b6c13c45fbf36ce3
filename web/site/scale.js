// The page's picture scaling: a picture drawn to cover the program's screen,
// centred, on black, as scripts/run.sh has ImageMagick do it. The page loads
// this file for drawCovering, and runs it as its picture worker, which
// decodes and scales a file off the page's main thread, so that a large
// photo keeps the page responsive.
//
// Worker message in:  {id, file, width, height}
// Worker message out: {id, picture} an ImageBitmap of width x height,
//                     {id, error} the name of the error that decoding gave, or
//                     {id, unable} why this worker cannot do it here (no
//                       OffscreenCanvas, or no createImageBitmap that turns a
//                       photo by its orientation tag); the page then does it
'use strict';

// Draws `source` (sourceWidth x sourceHeight) on `context` (width x height):
// scaled by the smaller scale that fills both sides, the middle kept, with
// high-quality smoothing, over black (so transparent parts end up on black).
function drawCovering(context, source, sourceWidth, sourceHeight, width, height) {
  const scale = Math.max(width / sourceWidth, height / sourceHeight);
  const part = [width / scale, height / scale];
  context.fillStyle = '#000';
  context.fillRect(0, 0, width, height);
  context.imageSmoothingEnabled = true;
  context.imageSmoothingQuality = 'high';
  context.drawImage(source, (sourceWidth - part[0]) / 2, (sourceHeight - part[1]) / 2, part[0], part[1],
                    0, 0, width, height);
}

if (typeof WorkerGlobalScope !== 'undefined' && self instanceof WorkerGlobalScope) {
  // Whether createImageBitmap takes imageOrientation 'from-image' here
  // (engines that predate that value refuse it).
  const turns = createImageBitmap(new ImageData(1, 1), {imageOrientation: 'from-image'})
    .then((bitmap) => { bitmap.close(); return true; }, () => false);

  self.onmessage = async ({data: {id, file, width, height}}) => {
    if (typeof OffscreenCanvas === 'undefined')
      return postMessage({id, unable: 'no OffscreenCanvas'});
    if (!(await turns))
      return postMessage({id, unable: 'no imageOrientation'});
    let bitmap = null;
    try {
      // The photo turned the way it was taken (its orientation tag).
      bitmap = await createImageBitmap(file, {imageOrientation: 'from-image'});
      const canvas = new OffscreenCanvas(width, height);
      drawCovering(canvas.getContext('2d', {alpha: false}), bitmap, bitmap.width, bitmap.height, width, height);
      const picture = canvas.transferToImageBitmap();
      postMessage({id, picture}, [picture]);
    } catch (error) {
      postMessage({id, error: error && error.name ? error.name : String(error)});
    } finally {
      if (bitmap)
        bitmap.close();
    }
  };
}
