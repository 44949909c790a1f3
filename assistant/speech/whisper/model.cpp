/*
 * Runs the Whisper network on the CPU with BLAS. load() reads the settings and points the layers
 * at the weights in the tensor file; encode() turns mel frames into one vector per two frames;
 * start() prepares a DecoderState from these; decode() then takes tokens in order and returns
 * scores for the next one. The model is not changed after loading, and what belongs to one
 * recording lives in the DecoderState, so each decoding needs its own.
 */
#include "assistant/speech/whisper/model.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

namespace velmo::assistant::whisper {
namespace {

constexpr float kNormEpsilon = 1e-5f;

// y (rows x out) = x (rows x in) W^T + b
void linear(const Linear& l, const float* x, int rows, float* y) {
  // Weights are stored as out x in, hence the transpose. The 0.0f makes BLAS overwrite y, so y
  // needs no clearing but must not overlap x.
  cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, rows, l.out, l.in, 1.0f, x, l.in, l.weight, l.in, 0.0f,
              y, l.out);
  // A null bias means the layer has none, as with the key projections.
  if (l.bias) {
    for (int r = 0; r < rows; ++r) {
      float* row = y + std::size_t(r) * l.out;
      for (int i = 0; i < l.out; ++i) row[i] += l.bias[i];
    }
  }
}

// Normalises each row on its own to mean 0 and variance 1, then applies the learned gain and bias:
// a row (1, 3) becomes about (-1, 1) before them. As rows do not influence each other, decode()
// can normalise just its last one.
void layer_norm(const Norm& n, const float* x, int rows, int width, float* y) {
  for (int r = 0; r < rows; ++r) {
    const float* in = x + std::size_t(r) * width;
    float* out = y + std::size_t(r) * width;
    double mean = 0, var = 0;
    for (int i = 0; i < width; ++i) mean += in[i];
    mean /= width;
    for (int i = 0; i < width; ++i) var += (in[i] - mean) * (in[i] - mean);
    var /= width;
    // The epsilon keeps a row of equal values, whose variance is 0, from dividing by zero.
    const float inv = static_cast<float>(1.0 / std::sqrt(var + kNormEpsilon));
    for (int i = 0; i < width; ++i) out[i] = (in[i] - static_cast<float>(mean)) * inv * n.gain[i] + n.bias[i];
  }
}

// The exact form with erf, where 0.70710678 is 1 / sqrt(2); the tanh approximation would give
// slightly different values.
void gelu(std::vector<float>& v) {
  for (auto& x : v) x = 0.5f * x * (1.0f + std::erf(x * 0.70710678f));
}

void add(std::vector<float>& into, const std::vector<float>& v) {
  for (std::size_t i = 0; i < into.size(); ++i) into[i] += v[i];
}

// The feed-forward block of every layer, added to x: fc2(gelu(fc1(norm(x)))). h, inner and out
// are the caller's scratch (rows x width, rows x 4 width, rows x width).
void feed_forward(const Norm& norm, const Linear& fc1, const Linear& fc2, std::vector<float>& x, int rows,
                  int width, std::vector<float>& h, std::vector<float>& inner, std::vector<float>& out) {
  // Only the copy in h is normalised; x keeps its own values and receives the result as a sum. x
  // must hold exactly rows x width values, as add() runs over its whole size.
  layer_norm(norm, x.data(), rows, width, h.data());
  linear(fc1, h.data(), rows, inner.data());
  gelu(inner);
  linear(fc2, inner.data(), rows, out.data());
  add(x, out);
}

// Multi-head attention of `rows` queries (q: rows x width, already scaled) against `keys` keys
// and values; with `causal_from` >= 0, query r sees keys 0..causal_from + r only.
void attend(const float* q, int rows, const float* k, const float* v, int keys, int width, int heads,
            int causal_from, float* out) {
  // Each head works on its own slice of every row. Offsetting the pointers by h * head while
  // keeping the stride at width lets BLAS use the slices in place, so width must be a multiple of
  // heads.
  const int head = width / heads;
  std::vector<float> scores(std::size_t(rows) * keys);
  for (int h = 0; h < heads; ++h) {
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, rows, keys, head, 1.0f, q + h * head, width,
                k + h * head, width, 0.0f, scores.data(), keys);
    for (int r = 0; r < rows; ++r) {
      float* s = scores.data() + std::size_t(r) * keys;
      // With 4 tokens cached and 3 new ones, keys is 7 and causal_from 4: the first new token sees
      // 5 keys, the last all 7.
      const int seen = causal_from < 0 ? keys : std::min(keys, causal_from + r + 1);
      float top = -std::numeric_limits<float>::infinity();
      for (int j = 0; j < seen; ++j) top = std::max(top, s[j]);
      float sum = 0;
      for (int j = 0; j < seen; ++j) {
        // Subtracting the largest score makes the largest exponent 0, so exp cannot overflow and
        // the sum is at least 1. The softmax result stays the same.
        s[j] = std::exp(s[j] - top);
        sum += s[j];
      }
      for (int j = 0; j < seen; ++j) s[j] /= sum;
      // Keys after the query still hold raw scores, and the product below runs over all keys, so
      // they must be set to 0.
      for (int j = seen; j < keys; ++j) s[j] = 0;
    }
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, rows, head, keys, 1.0f, scores.data(), keys,
                v + h * head, width, 0.0f, out + h * head, width);
  }
}

// Fetches tensors by name and remembers the first error, so that load() can list all layers
// without checking each one. After an error the pointers may be null; error() has to be checked
// before the model is used.
class Loader {
 public:
  explicit Loader(const SafeTensors& t) : t_(t) {}
  // Returns a pointer to the tensor's values without copying them, so the tensors must stay open
  // for as long as the pointer is in use.
  const float* get(const std::string& name, const std::vector<std::int64_t>& shape) {
    auto r = t_.get(name, shape);
    if (!r) {
      if (error_.empty()) error_ = r.error();
      return nullptr;
    }
    return r.value().values.data();
  }
  Linear linear(const std::string& name, int out, int in, bool bias = true) {
    Linear l;
    l.out = out;
    l.in = in;
    l.weight = get(name + ".weight", {out, in});
    if (bias) l.bias = get(name + ".bias", {out});
    return l;
  }
  Norm norm(const std::string& name, int width) {
    return {get(name + ".weight", {width}), get(name + ".bias", {width})};
  }
  // Whisper's key projection has no bias, so none is asked for; requesting it would fail the load.
  Attention attention(const std::string& name, int width) {
    return {linear(name + ".q_proj", width, width), linear(name + ".k_proj", width, width, false),
            linear(name + ".v_proj", width, width), linear(name + ".out_proj", width, width)};
  }
  const std::string& error() const { return error_; }

 private:
  const SafeTensors& t_;
  std::string error_;
};

}  // namespace

Result<std::shared_ptr<const Model>> Model::load(const std::filesystem::path& folder) {
  using R = Result<std::shared_ptr<const Model>>;
  auto config_text = read_model_file(folder / "config.json");
  if (!config_text) return R::fail(config_text.error());
  // With exceptions off, broken JSON gives a discarded value. at() then throws on it inside the
  // try below, so broken text and missing settings end in the same message.
  auto config = nlohmann::json::parse(config_text.value(), nullptr, false);
  auto model = std::shared_ptr<Model>(new Model());
  Dims& d = model->dims_;
  try {
    d.mels = config.at("num_mel_bins").get<int>();
    d.width = config.at("d_model").get<int>();
    d.heads = config.at("encoder_attention_heads").get<int>();
    d.encoder_layers = config.at("encoder_layers").get<int>();
    d.decoder_layers = config.at("decoder_layers").get<int>();
    d.vocabulary = config.at("vocab_size").get<int>();
    d.audio_positions = config.at("max_source_positions").get<int>();
    d.text_positions = config.at("max_target_positions").get<int>();
  } catch (const nlohmann::json::exception&) {
    return R::fail("The speech model's settings in " + (folder / "config.json").string() +
                   " are damaged. Delete the file and restart velmo-assistant to download it again.");
  }
  auto tensors = SafeTensors::open(folder / "model.safetensors");
  if (!tensors) return R::fail(tensors.error());
  // The model keeps the tensors because its layers hold bare pointers into them.
  model->tensors_ = tensors.value();
  Loader l(*model->tensors_);
  // The inner width is fixed at 4 times the model's width, and encode() and decode() size their
  // scratch by the same rule. A file with another size fails the shape check.
  const int w = d.width, mlp = 4 * d.width;
  // A convolution kept as a Linear: the kernel's out x channels x 3 layout, read as a matrix, has
  // channels * 3 inputs, 240 for 80 mel bands. encode() must therefore lay out its columns channel
  // by channel, with the 3 frames of each side by side.
  model->conv1_ = {l.get("model.encoder.conv1.weight", {w, d.mels, 3}),
                   l.get("model.encoder.conv1.bias", {w}), w, d.mels * 3};
  model->conv2_ = {l.get("model.encoder.conv2.weight", {w, w, 3}), l.get("model.encoder.conv2.bias", {w}), w,
                   w * 3};
  model->audio_positions_ = l.get("model.encoder.embed_positions.weight", {d.audio_positions, w});
  for (int i = 0; i < d.encoder_layers; ++i) {
    const std::string p = "model.encoder.layers." + std::to_string(i);
    model->encoder_.push_back({l.norm(p + ".self_attn_layer_norm", w), l.attention(p + ".self_attn", w),
                               l.norm(p + ".final_layer_norm", w), l.linear(p + ".fc1", mlp, w),
                               l.linear(p + ".fc2", w, mlp)});
  }
  model->encoder_norm_ = l.norm("model.encoder.layer_norm", w);
  model->token_embedding_ = l.get("model.decoder.embed_tokens.weight", {d.vocabulary, w});
  model->text_positions_ = l.get("model.decoder.embed_positions.weight", {d.text_positions, w});
  for (int i = 0; i < d.decoder_layers; ++i) {
    const std::string p = "model.decoder.layers." + std::to_string(i);
    model->decoder_.push_back({l.norm(p + ".self_attn_layer_norm", w), l.attention(p + ".self_attn", w),
                               l.norm(p + ".encoder_attn_layer_norm", w), l.attention(p + ".encoder_attn", w),
                               l.norm(p + ".final_layer_norm", w), l.linear(p + ".fc1", mlp, w),
                               l.linear(p + ".fc2", w, mlp)});
  }
  model->decoder_norm_ = l.norm("model.decoder.layer_norm", w);
  // The one check for all the tensors above. Nothing may read the weights before it.
  if (!l.error().empty()) return R::fail(l.error());
  return R::ok(std::move(model));
}

// Expects mel_frames x mels values, frame by frame, as log_mel() lays them out, and returns
// mel_frames / 2 rows of width values.
std::vector<float> Model::encode(std::span<const float> mel, int mel_frames) const {
  const int w = dims_.width, m = dims_.mels;
  const int frames = mel_frames;
  // First convolution (kernel 3, padding 1) as one product over columns of 3 frames.
  std::vector<float> columns(std::size_t(frames) * m * 3, 0.0f);
  // Row t takes frames t - 1, t and t + 1. Neighbours outside the recording keep the 0 from the
  // constructor, which is the padding.
  for (int t = 0; t < frames; ++t) {
    for (int c = 0; c < m; ++c) {
      for (int k = 0; k < 3; ++k) {
        const int at = t + k - 1;
        if (at >= 0 && at < frames) columns[(std::size_t(t) * m + c) * 3 + k] = mel[std::size_t(at) * m + c];
      }
    }
  }
  std::vector<float> first(std::size_t(frames) * w);
  linear(conv1_, columns.data(), frames, first.data());
  gelu(first);
  // Second convolution, stride 2.
  const int positions = frames / 2;
  // The stride halves the length: 3000 frames give 1500 positions. With an odd count the last
  // frame gets no position of its own.
  columns.assign(std::size_t(positions) * w * 3, 0.0f);
  for (int t = 0; t < positions; ++t) {
    for (int k = 0; k < 3; ++k) {
      // Position 5 reads frames 9, 10 and 11; position 0 starts at frame -1, which is skipped and
      // stays 0.
      const int at = 2 * t + k - 1;
      if (at < 0 || at >= frames) continue;
      const float* src = first.data() + std::size_t(at) * w;
      float* dst = columns.data() + std::size_t(t) * w * 3 + k;
      for (int c = 0; c < w; ++c) dst[std::size_t(c) * 3] = src[c];
    }
  }
  std::vector<float> x(std::size_t(positions) * w);
  linear(conv2_, columns.data(), positions, x.data());
  gelu(x);
  // Shorter audio uses the first rows of the position table, so positions must not exceed the rows
  // it has.
  for (std::size_t i = 0; i < x.size(); ++i) x[i] += audio_positions_[i];

  // One over the root of a head's width, 1/8 for heads of 64. Scaling the queries beforehand
  // equals scaling every score, and attend() relies on it having been done.
  const float scale = 1.0f / std::sqrt(float(w) / float(dims_.heads));
  std::vector<float> h(x.size()), q(x.size()), k(x.size()), v(x.size()), a(x.size()), o(x.size());
  std::vector<float> inner(std::size_t(positions) * 4 * w);
  for (const auto& layer : encoder_) {
    layer_norm(layer.attention_norm, x.data(), positions, w, h.data());
    linear(layer.attention.q, h.data(), positions, q.data());
    for (auto& e : q) e *= scale;
    linear(layer.attention.k, h.data(), positions, k.data());
    linear(layer.attention.v, h.data(), positions, v.data());
    // -1 switches the mask off: every audio position sees all others, earlier and later.
    attend(q.data(), positions, k.data(), v.data(), positions, w, dims_.heads, -1, a.data());
    linear(layer.attention.o, a.data(), positions, o.data());
    add(x, o);
    feed_forward(layer.mlp_norm, layer.fc1, layer.fc2, x, positions, w, h, inner, o);
  }
  layer_norm(encoder_norm_, x.data(), positions, w, h.data());
  return h;
}

// The keys and values for attending to the audio depend only on the encoded audio, so they are
// computed once here instead of at every decode() call.
DecoderState Model::start(std::span<const float> encoded) const {
  const int w = dims_.width;
  DecoderState s;
  s.audio_frames = static_cast<int>(encoded.size() / std::size_t(w));
  for (const auto& layer : decoder_) {
    // Room for the longest text is set aside at once, so decode() can write new rows in place and
    // never has to grow the cache.
    s.self_k.emplace_back(std::size_t(dims_.text_positions) * w);
    s.self_v.emplace_back(std::size_t(dims_.text_positions) * w);
    std::vector<float> k(encoded.size()), v(encoded.size());
    linear(layer.cross.k, encoded.data(), s.audio_frames, k.data());
    linear(layer.cross.v, encoded.data(), s.audio_frames, v.data());
    s.cross_k.push_back(std::move(k));
    s.cross_v.push_back(std::move(v));
  }
  return s;
}

// Appends tokens to the text held in s and returns the raw scores for the token after the last
// one. There must be at least one token, each id must lie within the vocabulary, and s.length plus
// the new tokens must not exceed text_positions, because the tables and caches are indexed without
// checks.
std::vector<float> Model::decode(DecoderState& s, std::span<const int> tokens) const {
  const int w = dims_.width;
  const int rows = static_cast<int>(tokens.size());
  const float scale = 1.0f / std::sqrt(float(w) / float(dims_.heads));
  std::vector<float> x(std::size_t(rows) * w);
  for (int r = 0; r < rows; ++r) {
    const float* e = token_embedding_ + std::size_t(tokens[std::size_t(r)]) * w;
    // Positions go on from the earlier calls: after a first call with 4 tokens, the next token
    // takes row 4.
    const float* p = text_positions_ + std::size_t(s.length + r) * w;
    for (int i = 0; i < w; ++i) x[std::size_t(r) * w + i] = e[i] + p[i];
  }
  std::vector<float> h(x.size()), q(x.size()), a(x.size()), o(x.size());
  std::vector<float> inner(std::size_t(rows) * 4 * w);
  for (std::size_t li = 0; li < decoder_.size(); ++li) {
    const auto& layer = decoder_[li];
    float* keys = s.self_k[li].data();
    float* values = s.self_v[li].data();
    layer_norm(layer.self_norm, x.data(), rows, w, h.data());
    linear(layer.self.q, h.data(), rows, q.data());
    for (auto& e : q) e *= scale;
    // New keys and values go right behind the cached ones and must be there before attend(), since
    // a token also attends to itself.
    linear(layer.self.k, h.data(), rows, keys + std::size_t(s.length) * w);
    linear(layer.self.v, h.data(), rows, values + std::size_t(s.length) * w);
    attend(q.data(), rows, keys, values, s.length + rows, w, dims_.heads, s.length, a.data());
    linear(layer.self.o, a.data(), rows, o.data());
    add(x, o);
    layer_norm(layer.cross_norm, x.data(), rows, w, h.data());
    linear(layer.cross.q, h.data(), rows, q.data());
    for (auto& e : q) e *= scale;
    // No mask here: each token may look at the whole recording through the keys and values from
    // start().
    attend(q.data(), rows, s.cross_k[li].data(), s.cross_v[li].data(), s.audio_frames, w, dims_.heads, -1,
           a.data());
    linear(layer.cross.o, a.data(), rows, o.data());
    add(x, o);
    feed_forward(layer.mlp_norm, layer.fc1, layer.fc2, x, rows, w, h, inner, o);
  }
  // Moved on only after the last layer, because every layer uses the old length as its offset into
  // the cache.
  s.length += rows;
  std::vector<float> last(w);
  // Only the last row is needed to predict the next token, which saves a product with the whole
  // vocabulary for the others.
  layer_norm(decoder_norm_, x.data() + std::size_t(rows - 1) * w, 1, w, last.data());
  std::vector<float> logits(std::size_t(dims_.vocabulary));
  // The token embeddings serve as the output layer too: a token's score is the dot product of its
  // embedding with the last row. No softmax is applied.
  cblas_sgemv(CblasRowMajor, CblasNoTrans, dims_.vocabulary, w, 1.0f, token_embedding_, w, last.data(), 1,
              0.0f, logits.data(), 1);
  return logits;
}

}  // namespace velmo::assistant::whisper
