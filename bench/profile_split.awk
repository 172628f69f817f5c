# Splits a perf profile (lines "PERIOD DSO [.] SYMBOL" from `perf report
# -F period,dso,sym`, periods in nanoseconds of CPU for cpu-clock) into the
# renderer's stages, and prints "stage,cpu_ms,share_percent,ns_per_pixel".
# Set -v pixels=N (the image's pixel count).
function stage(dso, sym) {
  if (dso ~ /kernel/) return "kernel (threads and page faults)"
  if (dso ~ /libz|libpng|libtiff|libdeflate|libjpeg/) return "image file I/O"
  if (dso ~ /libm[.-]/) return "maths library (exp pow sin)"
  if (sym ~ /Octave|Noise|Gap|MarchToSurface|SurfaceNormal|RingRipples|FlatWaves|Erfc/)
    return "tracing: wave field"
  if (sym ~ /CastWaveRay|TraceCorner|TraceWave|TraceFlat|TraceJobGrid|ReflectToImage|ReflectionToImage|MapToSpinFrame|PixelOctaveWeights|Erfc|OctaveLodWeight|ClampFootprint|ToImage|CameraRay|FindCrossing|SpinFrame/)
    return "tracing: rays and records"
  if (sym ~ /Sample(Level|Mip|Bilinear|Remap)|LevelLookup|FilteredLookup|RemapCoordinates|CornerSample|SubSample|Footprint|Texel/)
    return "sampling"
  if (sym ~ /Shade|Glitter|Glint|Supersample|AnalyticEdge|ClassifyCorners|BlendCoverage|Normalise|FloatOutput|Overlay|Brilliance/)
    return "shading"
  if (sym ~ /Composite|GlueBlend|WriteTarget|ReadHostPixel|SpillHighlights|Blend/) return "compositing"
  if (sym ~ /Mip|LoadHost|FillRequest|Flush|Advance|Png|Tiff|png_|TIFF/) return "host image load and mips"
  if (sym ~ /mem(set|cpy|move)|malloc|free|calloc/) return "memory copies and allocation"
  return "other"
}
$1 ~ /^[0-9]+$/ && NF >= 3 {
  sym = ""
  for (i = 4; i <= NF; ++i) sym = sym (i > 4 ? " " : "") $i
  s = stage($2, sym)
  ns[s] += $1
  total += $1
}
END {
  for (s in ns)
    printf "%s,%.1f,%.1f,%.1f\n", s, ns[s] / 1e6, 100 * ns[s] / total, (pixels > 0 ? ns[s] / pixels : 0)
}
