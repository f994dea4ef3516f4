/*
 * Encodes RGBA images into a movie file, one encoder frame per image. open() picks container and
 * encoder and creates the file, addFrame() converts the pixels to palette indices or YUV and
 * passes them on, and close() flushes the encoder and writes the trailer. All FFmpeg state sits in
 * Private, whose release() frees it in whatever state it was left. addFrame() and close() need an
 * open() that succeeded. Without ORVANE_HAVE_MOVIES the same methods exist but return false.
 */
#include "MovieWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef ORVANE_HAVE_MOVIES
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}
#endif

namespace orvane_render {

#ifdef ORVANE_HAVE_MOVIES

namespace {

std::string
av_message(int code)
{
  char text[AV_ERROR_MAX_STRING_SIZE] = { 0 };
  av_strerror(code, text, sizeof(text));
  return text;
}

// The GIF palette: greys only, or a 6x6x6 cube followed by 40 greys.
const int CUBE_LEVELS = 6;
// 216 entries, which leaves 40 of the 256 for the extra greys.
const int CUBE_COLOURS = CUBE_LEVELS * CUBE_LEVELS * CUBE_LEVELS;
const int EXTRA_GREYS = 256 - CUBE_COLOURS;

// Rounds 0..255 to the nearest of the levels 0..5: 127 gives 762 / 255 = 2, 128 gives 767 / 255 =
// 3.
uint8_t
cube_level(int value)
{
  return uint8_t((value * (CUBE_LEVELS - 1) + 127) / 255);
}

} // namespace

struct MovieWriter::Private {
  std::string path;
  AVFormatContext * format = nullptr;
  AVCodecContext * codec = nullptr;
  AVStream * stream = nullptr;
  AVFrame * frame = nullptr;
  AVPacket * packet = nullptr;
  SwsContext * scaler = nullptr;
  int width = 0, height = 0;
  int64_t next = 0;            // the next frame's time in the codec's time base
  bool greypalette = false;
  bool paletted = false;
  bool fileopen = false;
  uint32_t palette[256];

  ~Private() { this->release(); }

  void release(void) {
    // The file goes first: its handle is stored in format, and avformat_free_context() does not
    // close it. The other calls accept null, so a half-finished open() can be released too.
    if (this->fileopen) avio_closep(&this->format->pb);
    this->fileopen = false;
    sws_freeContext(this->scaler);
    this->scaler = nullptr;
    av_packet_free(&this->packet);
    av_frame_free(&this->frame);
    avcodec_free_context(&this->codec);
    avformat_free_context(this->format);
    this->format = nullptr;
  }

  bool fail(const std::string & what, int code, std::string & error) {
    // A code of 0 marks a failure that has no FFmpeg error text to append.
    error = what + (code < 0 ? ": " + av_message(code) : std::string());
    return false;
  }

  const AVCodec * encoder(void) const {
    if (this->format->oformat->video_codec == AV_CODEC_ID_H264) {
      if (const AVCodec * h264 = avcodec_find_encoder(AV_CODEC_ID_H264)) return h264;
      return avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    }
    return avcodec_find_encoder(this->format->oformat->video_codec);
  }

  void makePalette(void) {
    for (int i = 0; i < 256; i++) {
      int r, g, b;
      if (this->greypalette) r = g = b = i;
      else if (i < CUBE_COLOURS) {
        // Undoes index = 36 r + 6 g + b: entry 100 has levels 2, 4, 4 and so the colour 102, 204,
        // 204. The greys after the cube run from 6 to 248, as black and white are already in it.
        r = (i / 36) * 255 / (CUBE_LEVELS - 1);
        g = (i / 6 % 6) * 255 / (CUBE_LEVELS - 1);
        b = (i % 6) * 255 / (CUBE_LEVELS - 1);
      }
      else r = g = b = (i - CUBE_COLOURS + 1) * 255 / (EXTRA_GREYS + 1);
      this->palette[i] = 0xff000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
    }
  }

  // The palette entry nearest to r, g, b: the cube's or a grey's.
  uint8_t paletteIndex(int r, int g, int b) const {
    // The weights add up to 256, so a grey pixel keeps its exact value and meets the identical
    // palette entry.
    if (this->greypalette) return uint8_t((r * 77 + g * 151 + b * 28 + 128) >> 8);
    const int cube = cube_level(r) * 36 + cube_level(g) * 6 + cube_level(b);
    const int mean = (r + g + b) / 3;
    // Inverts the grey formula of makePalette(). Black gives -1 and white 40, hence the clamp to
    // 0..39. For a pixel of 128, 128, 128 the grey is 20, entry 236 of value 130, which beats the
    // cube's 153.
    int grey = (mean * (EXTRA_GREYS + 1) + 127) / 255 - 1;
    grey = grey < 0 ? 0 : (grey >= EXTRA_GREYS ? EXTRA_GREYS - 1 : grey);
    auto distance = [&](uint32_t entry) {
      const int dr = int(entry >> 16 & 0xff) - r, dg = int(entry >> 8 & 0xff) - g,
                db = int(entry & 0xff) - b;
      return dr * dr + dg * dg + db * db;
    };
    return distance(this->palette[CUBE_COLOURS + grey]) < distance(this->palette[cube])
      ? uint8_t(CUBE_COLOURS + grey) : uint8_t(cube);
  }

  void fillPaletted(const std::vector<uint8_t> & rgba) {
    // In PAL8 frames data[1] holds the 256 palette words and data[0] the indices.
    memcpy(this->frame->data[1], this->palette, sizeof(this->palette));
    for (int y = 0; y < this->height; y++) {
      // The input has its bottom row first, the frame its top row, so output row 0 reads the last
      // input row. Output rows are linesize bytes apart, which can exceed width.
      const uint8_t * row = &rgba[size_t(this->height - 1 - y) * size_t(this->width) * 4];
      uint8_t * out = this->frame->data[0] + size_t(y) * size_t(this->frame->linesize[0]);
      for (int x = 0; x < this->width; x++) {
        out[x] = this->paletteIndex(row[4 * x], row[4 * x + 1], row[4 * x + 2]);
      }
    }
  }

  // Bottom row first: the scaler starts at the last row, going up.
  void fillScaled(const std::vector<uint8_t> & rgba) {
    const int stride = this->width * 4;
    const uint8_t * source[1] = { &rgba[size_t(this->height - 1) * size_t(stride)] };
    const int strides[1] = { -stride };
    sws_scale(this->scaler, source, strides, 0, this->height, this->frame->data,
              this->frame->linesize);
  }

  bool drain(std::string & error) {
    // One frame sent in may yield no packet or several. EAGAIN means the encoder wants more input
    // and AVERROR_EOF that a flush is complete, so both end the loop as success.
    for (;;) {
      int status = avcodec_receive_packet(this->codec, this->packet);
      if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return true;
      if (status < 0) return this->fail("cannot encode a frame", status, error);
      // Each frame lasts one tick: an MP4's edit list would cut the last
      // frame of no length.
      this->packet->duration = 1;
      // Timestamps leave the encoder in ticks of 1/fps, but writing the header may have changed
      // the stream's time base. With 25 fps and a stream base of 1/12800, one tick becomes 512.
      av_packet_rescale_ts(this->packet, this->codec->time_base, this->stream->time_base);
      this->packet->stream_index = this->stream->index;
      status = av_interleaved_write_frame(this->format, this->packet);
      if (status < 0) return this->fail("cannot write a frame", status, error);
    }
  }
};

bool
MovieWriter::available(void)
{
  return true;
}

MovieWriter::MovieWriter(void) : p(nullptr) { }

MovieWriter::~MovieWriter()
{
  if (this->p) {
    // Both values are copied out before the delete destroys them. The file must be closed before
    // it is removed; after a successful close() p is null and the movie stays.
    const std::string path = this->p->path;
    const bool created = this->p->fileopen;
    delete this->p;
    if (created) remove(path.c_str());
  }
}

bool
MovieWriter::open(const std::string & path, int width, int height, int fps, std::string & error)
{
  // The writer says what failed itself, in one line.
  av_log_set_level(AV_LOG_QUIET);
  delete this->p;
  this->p = new Private;
  Private & d = *this->p;
  d.path = path;
  d.width = width;
  d.height = height;
  int status = avformat_alloc_output_context2(&d.format, nullptr, nullptr, path.c_str());
  if (status < 0 || !d.format) return d.fail("cannot tell the kind of movie from the name", status, error);
  const AVCodec * encoder = d.encoder();
  if (!encoder) return d.fail("this FFmpeg has no encoder for the kind of movie", 0, error);
  d.paletted = encoder->id == AV_CODEC_ID_GIF;
  d.codec = avcodec_alloc_context3(encoder);
  d.frame = av_frame_alloc();
  d.packet = av_packet_alloc();
  if (!d.codec || !d.frame || !d.packet) return d.fail("out of memory", 0, error);
  // Frames of YUV 4:2:0 have even sides.
  d.codec->width = d.paletted ? width : (width + 1) & ~1;
  // Rounds up to even: 481 becomes 482, 480 stays.
  d.codec->height = d.paletted ? height : (height + 1) & ~1;
  d.codec->time_base = AVRational{ 1, fps };
  d.codec->framerate = AVRational{ fps, 1 };
  d.codec->pix_fmt = d.paletted ? AV_PIX_FMT_PAL8 : AV_PIX_FMT_YUV420P;
  d.codec->gop_size = fps;
  // A quarter of a bit per pixel: 640x480 at 25 fps gives 1920000 bits per second. The cast comes
  // first so that the product is computed in 64 bits.
  if (encoder->id == AV_CODEC_ID_MPEG4) d.codec->bit_rate = int64_t(width) * height * fps / 4;
  if (encoder->id == AV_CODEC_ID_H264) av_opt_set(d.codec->priv_data, "preset", "fast", 0);
  // Has to be set before avcodec_open2(): such containers keep the codec headers in the file's
  // header, not in the packets.
  if (d.format->oformat->flags & AVFMT_GLOBALHEADER) d.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  status = avcodec_open2(d.codec, encoder, nullptr);
  if (status < 0) return d.fail(std::string("cannot open the ") + encoder->name + " encoder", status, error);
  d.stream = avformat_new_stream(d.format, nullptr);
  if (!d.stream) return d.fail("out of memory", 0, error);
  d.stream->time_base = d.codec->time_base;
  avcodec_parameters_from_context(d.stream->codecpar, d.codec);
  d.frame->format = d.codec->pix_fmt;
  d.frame->width = d.codec->width;
  d.frame->height = d.codec->height;
  status = av_frame_get_buffer(d.frame, 0);
  if (status < 0) return d.fail("cannot make a frame", status, error);
  if (!d.paletted) {
    d.scaler = sws_getContext(width, height, AV_PIX_FMT_RGBA, d.codec->width, d.codec->height,
                              AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!d.scaler) return d.fail("cannot convert the frames' colours", 0, error);
  }
  // The file is created only once encoder, frame and scaler exist, so an earlier failure leaves an
  // existing file of that name untouched.
  status = avio_open(&d.format->pb, path.c_str(), AVIO_FLAG_WRITE);
  if (status < 0) return d.fail("cannot create the file", status, error);
  d.fileopen = true;
  status = avformat_write_header(d.format, nullptr);
  if (status < 0) return d.fail("cannot write the movie's header", status, error);
  return true;
}

bool
MovieWriter::addFrame(const std::vector<uint8_t> & rgba, std::string & error)
{
  Private & d = *this->p;
  if (rgba.size() != size_t(d.width) * size_t(d.height) * 4) return d.fail("a frame of another size", 0, error);
  // The encoder may still hold a reference to the previous frame's buffer; this gives the frame a
  // buffer of its own before it is overwritten.
  int status = av_frame_make_writable(d.frame);
  if (status < 0) return d.fail("cannot make a frame", status, error);
  if (d.paletted) {
    // The first frame settles the palette for the whole movie, and the scan stops at its first
    // coloured pixel. If it is all grey, colours in later frames are reduced to greys.
    if (d.next == 0) {
      d.greypalette = true;
      for (size_t i = 0; i < rgba.size() && d.greypalette; i += 4) {
        d.greypalette = rgba[i] == rgba[i + 1] && rgba[i] == rgba[i + 2];
      }
      d.makePalette();
    }
    d.fillPaletted(rgba);
  }
  else d.fillScaled(rgba);
  d.frame->pts = d.next++;
  status = avcodec_send_frame(d.codec, d.frame);
  if (status < 0) return d.fail("cannot encode a frame", status, error);
  return d.drain(error);
}

bool
MovieWriter::close(std::string & error)
{
  Private & d = *this->p;
  // A null frame starts the flush: drain() then collects the delayed packets up to AVERROR_EOF,
  // and they must be written before the trailer.
  int status = avcodec_send_frame(d.codec, nullptr);
  if (status < 0) return d.fail("cannot finish the encoding", status, error);
  if (!d.drain(error)) return false;
  status = av_write_trailer(d.format);
  if (status < 0) return d.fail("cannot finish the file", status, error);
  // Closing writes out buffered bytes, so it can fail as well. The flag is cleared before the
  // check to keep release() from closing again.
  status = avio_closep(&d.format->pb);
  d.fileopen = false;
  if (status < 0) return d.fail("cannot finish the file", status, error);
  delete this->p;
  this->p = nullptr;
  return true;
}

#else // !ORVANE_HAVE_MOVIES

struct MovieWriter::Private { };

bool MovieWriter::available(void) { return false; }
MovieWriter::MovieWriter(void) : p(nullptr) { }
MovieWriter::~MovieWriter() { }

bool
MovieWriter::open(const std::string &, int, int, int, std::string & error)
{
  error = "this build writes no movies (it was made without FFmpeg's libraries)";
  return false;
}

// Both leave error as it is; open() has already given the cause.
bool MovieWriter::addFrame(const std::vector<uint8_t> &, std::string &) { return false; }
bool MovieWriter::close(std::string &) { return false; }

#endif

} // namespace orvane_render
