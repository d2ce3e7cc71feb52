/*
 * Each open function takes ownership of the byte source and returns a reader for one format. Each
 * start function borrows the sink by reference, so the caller goes on owning it, and returns a
 * writer that takes the picture's rows.
 */
#pragma once
// The formats' readers and writers, for ImageReader.cpp and ImageWriter.cpp.
#include "imagefiles/ImageReader.h"
#include "imagefiles/ImageWriter.h"

#include <memory>

namespace gyrelle::imagefiles {

std::unique_ptr<ImageReader> openPng(std::unique_ptr<ByteSource> source);
std::unique_ptr<ImageReader> openJpeg(std::unique_ptr<ByteSource> source);
std::unique_ptr<ImageReader> openTiff(std::unique_ptr<ByteSource> source);
std::unique_ptr<ImageReader> openFits(std::unique_ptr<ByteSource> source);
// The header is parsed before this returns, so a damaged or unsupported file throws here and not
// at the first read.
std::unique_ptr<ImageReader> openExr(std::unique_ptr<ByteSource> source);

std::unique_ptr<RowWriter> startPng(FileSink& sink, const RasterForm& form, const WriteSettings& settings);
std::unique_ptr<RowWriter> startJpeg(FileSink& sink, const RasterForm& form, const WriteSettings& settings);
std::unique_ptr<RowWriter> startTiff(FileSink& sink, const RasterForm& form, const WriteSettings& settings);
std::unique_ptr<RowWriter> startFits(FileSink& sink, const RasterForm& form, const WriteSettings& settings);
// `form` as writableForm(FileKind::Exr, …) gives it: half or float samples.
std::unique_ptr<RowWriter> startExr(FileSink& sink, const RasterForm& form, const WriteSettings& settings);

} // namespace gyrelle::imagefiles
