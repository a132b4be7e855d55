// Student's t from the regularised incomplete beta function, which a
// continued fraction gives (evaluated by the modified Lentz method).
#include "lsq/student_t.h"

#include <array>
#include <cmath>
#include <limits>

#include "lsq/band_level.h"

namespace oska::lsq {
namespace {

// The continued fraction stops when a term changes it by less than this
// (a few units in the last place of a double), or after kMaxTerms terms,
// far more than the arguments of a t distribution need.
constexpr double kFractionTolerance = 1e-15;
// A term here is one pass of the loop in BetaFraction, which folds in two coefficients, so the
// limit allows 600 updates of h.
constexpr int kMaxTerms = 300;
// Lentz's stand-in for a zero denominator.
constexpr double kTiny = 1e-300;

// Evaluates the fraction from the front: c and d carry the ratios of successive numerators and
// denominators, and each product d * c turns one approximation h into the next. The result is only
// the fraction; IncompleteBeta multiplies it by the power factor and divides by the first
// parameter.
double BetaFraction(double a, double b, double x) {
  const double qab = a + b, qap = a + 1, qam = a - 1;
  // The first coefficient, -(a + b) x / (a + 1), is folded in before the loop. For a = b = x =
  // 0.5, d is 1 - 0.5 / 1.5 = 2/3, so h starts at 1.5; the first pass takes it to 1.5556 and then
  // 1.5686, on the way to pi/2 = 1.5708.
  double c = 1, d = 1 - qab * x / qap;
  if (std::fabs(d) < kTiny) d = kTiny;
  d = 1 / d;
  double h = d;
  for (int m = 1; m <= kMaxTerms; ++m) {
    const double m2 = 2.0 * m;
    // The even coefficient of pass m. When b is a whole number it vanishes at m = b and the
    // fraction ends there: c and d both become 1, the odd step then gives them equal values, and
    // del comes out as 1 to rounding.
    double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
    d = 1 + aa * d;
    // d is inverted below and c divides in the next step, so neither may be zero; the tiny value
    // lets the recurrence pass through such a point and go on.
    if (std::fabs(d) < kTiny) d = kTiny;
    c = 1 + aa / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1 / d;
    h *= d * c;
    // The odd coefficient of the same pass. It is negative for the positive a, b and x used here,
    // and it needs the c and d the even step has just left, so the two halves cannot be swapped.
    aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
    d = 1 + aa * d;
    if (std::fabs(d) < kTiny) d = kTiny;
    c = 1 + aa / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1 / d;
    const double del = d * c;
    h *= del;
    // Only the odd step's factor is tested, once both coefficients of the pass are in h. If the
    // limit is reached first, the last h is the result.
    if (std::fabs(del - 1) < kFractionTolerance) break;
  }
  return h;
}

// The regularised incomplete beta function I_x(a, b), 0 <= x <= 1.
double IncompleteBeta(double a, double b, double x) {
  // The ends are answered without logarithms of zero. StudentTCdf reaches both: t = 0 gives x = 1,
  // and a t so large that t * t overflows to infinity gives x = 0, hence a tail of exactly 0.
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  // The factor x^a (1 - x)^b / B(a, b) is summed in logarithms, because the gamma function itself
  // overflows a double for arguments above about 171, that is from some 343 degrees of freedom.
  // log1p keeps the digits of 1 - x when x is small. Swapping a with b and x with 1 - x leaves the
  // factor unchanged, so both returns below can use it.
  const double front =
      std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) +
               b * std::log1p(-x));
  // The fraction converges quickly only below this point; above it the symmetry I_x(a, b) = 1 -
  // I_(1-x)(b, a) moves the argument to the quick side. For 10 degrees of freedom a = 5 and b =
  // 0.5, so the limit is 6 / 7.5 = 0.8: t = 1.812 gives x = 0.753 and takes this line, while t = 1
  // gives x = 0.909 and takes the next.
  if (x < (a + 1) / (a + b + 2)) return front * BetaFraction(a, b, x) / a;
  return 1 - front * BetaFraction(b, a, 1 - x) / b;
}

// Degrees of freedom whose band factor is kept in the table. Beyond them the Cornish-Fisher expansion of t in powers of 1/dof, from
// the normal distribution's quantile, is exact to about 1e-12: it needs no
// lgamma, whose sign in a global variable would make concurrent fits race.
constexpr int kTableDof = 256;
// The normal distribution's 95 % point, (1 + kBandLevel) / 2.
constexpr double kNormal95 = 1.6448536269514722;
// kNormal95 and both tables below are plain numbers that do not follow kBandLevel. A change of the
// level stops the build here until all three are made again for the new one.
static_assert((1 + kBandLevel) / 2 == 0.95);

// The band's factors, made by StudentTQuantile below (the bisection of
// the incomplete beta function to the last bit) and kept as constants: a
// process no longer spends some 3 ms on 500 bisections at its first band,
// and no table depends on the lgamma of the machine it runs on. The tests
// recompute every entry. Eighths of a degree of freedom from 1 to
// kFineDof, where the quantile changes fastest, and whole ones to
// kTableDof.
constexpr int kSteps = 8, kFineDof = 32, kFine = (kFineDof - 1) * kSteps;
// StudentTQuantile((1 + kBandLevel) / 2, v) for v = 1 to kTableDof.
constexpr std::array<double, kTableDof> kWhole = {
    0x1.9414813ba661ep+2, 0x1.75c216663495cp+1, 0x1.2d3b035609bc1p+1,
    0x1.10e05b01ad864p+1, 0x1.01ed1ae7a962fp+1, 0x1.f174434b0b9a7p+0,
    0x1.e5031a7c9018bp+0, 0x1.dc0b571689432p+0, 0x1.d546e39fa2186p+0,
    0x1.cffd73bfbf621p+0, 0x1.cbbf1b83b77d1p+0, 0x1.c843ff4b94e43p+0,
    0x1.c55be41b2867ep+0, 0x1.c2e538974437cp+0, 0x1.c0c7e879f0d6p+0,
    0x1.bef23b8c3a0cp+0, 0x1.bd56ddcc64e1ep+0, 0x1.bbeb97af9b2b6p+0,
    0x1.baa872abecc06p+0, 0x1.b987228028cb4p+0, 0x1.b8829b5c66b06p+0,
    0x1.b796c6127938p+0, 0x1.b6c048d138193p+0, 0x1.b5fc5e3486014p+0,
    0x1.b548b6828a9bcp+0, 0x1.b4a36040d66dcp+0, 0x1.b40ab62a07fc9p+0,
    0x1.b37d5120e2d81p+0, 0x1.b2f9fd22b609bp+0, 0x1.b27fb080b375ep+0,
    0x1.b20d84d8c9c81p+0, 0x1.b1a2b1695ed28p+0, 0x1.b13e86745573dp+0,
    0x1.b0e069780a6bp+0, 0x1.b087d212637a1p+0, 0x1.b034476c0b136p+0,
    0x1.afe55e1174c9cp+0, 0x1.af9ab624f6262p+0, 0x1.af53f9d997f9fp+0,
    0x1.af10dc299cf42p+0, 0x1.aed117be515a1p+0, 0x1.ae946e00c0d16p+0,
    0x1.ae5aa64c84b52p+0, 0x1.ae238d3f22e3bp+0, 0x1.adeef41f72c1ep+0,
    0x1.adbcb05951065p+0, 0x1.ad8c9b0a894dep+0, 0x1.ad5e909e69f7ep+0,
    0x1.ad327075de81cp+0, 0x1.ad081c9a47089p+0, 0x1.acdf79798e48bp+0,
    0x1.acb86daa3829dp+0, 0x1.ac92e1b657a3ap+0, 0x1.ac6ebfec8408ap+0,
    0x1.ac4bf436047ebp+0, 0x1.ac2a6bf18a43p+0, 0x1.ac0a15d1e82a2p+0,
    0x1.abeae1c04837ap+0, 0x1.abccc0c175ac5p+0, 0x1.abafa4dddd7b4p+0,
    0x1.ab93810bf32cap+0, 0x1.ab78491cb6c9ep+0, 0x1.ab5df1aa19b76p+0,
    0x1.ab44700713949p+0, 0x1.ab2bba3131c4p+0, 0x1.ab13c6c37d10fp+0,
    0x1.aafc8cea9009fp+0, 0x1.aae60459bce45p+0, 0x1.aad02541299aap+0,
    0x1.aabae844c62cfp+0, 0x1.aaa646740bb1ap+0, 0x1.aa9239426a7b3p+0,
    0x1.aa7eba805b96ap+0, 0x1.aa6bc45503aa4p+0, 0x1.aa595138595d8p+0,
    0x1.aa475bedc3607p+0, 0x1.aa35df7f23facp+0, 0x1.aa24d73845745p+0,
    0x1.aa143ea2a3871p+0, 0x1.aa041181833cp+0, 0x1.a9f44bce57b9p+0,
    0x1.a9e4e9b56c1bp+0, 0x1.a9d5e792c871fp+0, 0x1.a9c741ef54a1dp+0,
    0x1.a9b8f57e2bd38p+0, 0x1.a9aaff1a217bap+0, 0x1.a99d5bc373e98p+0,
    0x1.a990089da538ap+0, 0x1.a98302ed7b9c5p+0, 0x1.a97648172254cp+0,
    0x1.a969d59c6d0ffp+0, 0x1.a95da91b35fffp+0, 0x1.a951c04bd8512p+0,
    0x1.a94618ffc494ap+0, 0x1.a93ab1202aaddp+0, 0x1.a92f86acbaa19p+0,
    0x1.a92497ba77beap+0, 0x1.a919e272a1333p+0, 0x1.a90f6511a952ep+0,
    0x1.a9051de63b881p+0, 0x1.a8fb0b5057954p+0, 0x1.a8f12bc0714a7p+0,
    0x1.a8e77db6a5f72p+0, 0x1.a8ddffc1f82efp+0, 0x1.a8d4b07f985b3p+0,
    0x1.a8cb8e9a393ecp+0, 0x1.a8c298c96bce3p+0, 0x1.a8b9cdd105f61p+0,
    0x1.a8b12c80916e1p+0, 0x1.a8a8b3b2c2195p+0, 0x1.a8a0624cf2fd6p+0,
    0x1.a898373eaf9bp+0, 0x1.a8903181394a9p+0, 0x1.a88850171f891p+0,
    0x1.a880920bd31fdp+0, 0x1.a878f67345485p+0, 0x1.a8717c698a959p+0,
    0x1.a86a2312802adp+0, 0x1.a862e999787f2p+0, 0x1.a85bcf30ea268p+0,
    0x1.a854d31226c55p+0, 0x1.a84df47d0d8efp+0, 0x1.a84732b7cb652p+0,
    0x1.a8408d0e9603p+0, 0x1.a83a02d36f10dp+0, 0x1.a833935de9c74p+0,
    0x1.a82d3e0aefc6dp+0, 0x1.a827023c8da7ep+0, 0x1.a820df59bf5b6p+0,
    0x1.a81ad4ce3d5eap+0, 0x1.a814e20a51853p+0, 0x1.a80f0682a598ep+0,
    0x1.a80941b01e39bp+0, 0x1.a803930fae57dp+0, 0x1.a7fdfa2232059p+0,
    0x1.a7f8766c49599p+0, 0x1.a7f30776349c5p+0, 0x1.a7edaccbb2be4p+0,
    0x1.a7e865fbe0393p+0, 0x1.a7e332991af2cp+0, 0x1.a7de1238defe9p+0,
    0x1.a7d90473b032bp+0, 0x1.a7d408e4fa96bp+0, 0x1.a7cf1f2afb8d9p+0,
    0x1.a7ca46e6a5d1dp+0, 0x1.a7c57fbb8c279p+0, 0x1.a7c0c94fc82cp+0,
    0x1.a7bc234be7419p+0, 0x1.a7b78d5ad0eaep+0, 0x1.a7b30729b6dc1p+0,
    0x1.a7ae90680017ep+0, 0x1.a7aa28c734f2fp+0, 0x1.a7a5cffaee686p+0,
    0x1.a7a185b8c4e94p+0, 0x1.a79d49b83ea4dp+0, 0x1.a7991bb2c12f4p+0,
    0x1.a794fb6381a5dp+0, 0x1.a790e88773532p+0, 0x1.a78ce2dd3ef2p+0,
    0x1.a788ea252f293p+0, 0x1.a784fe2128d17p+0, 0x1.a7811e9499b93p+0,
    0x1.a77d4b446db62p+0, 0x1.a77983f706ad6p+0, 0x1.a775c8742950bp+0,
    0x1.a7721884fd44dp+0, 0x1.a76e73f3f72dp+0, 0x1.a76ada8cd58a5p+0,
    0x1.a7674c1c95d8dp+0, 0x1.a763c8716a218p+0, 0x1.a7604f5ab0b04p+0,
    0x1.a75ce0a8e91c9p+0, 0x1.a7597c2db0e2p+0, 0x1.a75621bbb486ap+0,
    0x1.a752d126ada43p+0, 0x1.a74f8a4357566p+0, 0x1.a74c4ce7692d4p+0,
    0x1.a74918e98ed77p+0, 0x1.a745ee2162241p+0, 0x1.a742cc676306bp+0,
    0x1.a73fb394f39ffp+0, 0x1.a73ca3844db0cp+0, 0x1.a7399c1083365p+0,
    0x1.a7369d157145fp+0, 0x1.a733a66fbfcaep+0, 0x1.a730b7fcda0f6p+0,
    0x1.a72dd19ae9772p+0, 0x1.a72af328cffep+0, 0x1.a7281c8625869p+0,
    0x1.a7254d932fa12p+0, 0x1.a7228630e0334p+0, 0x1.a71fc640cf26ap+0,
    0x1.a71d0da535c5dp+0, 0x1.a71a5c40ec955p+0, 0x1.a717b1f764cdcp+0,
    0x1.a7150eaca62fap+0, 0x1.a71272454a742p+0, 0x1.a70fdca679409p+0,
    0x1.a70d4db5e50dfp+0, 0x1.a70ac559c9c8ap+0, 0x1.a7084378e3037p+0,
    0x1.a705c7fa711a2p+0, 0x1.a70352c62f46ap+0, 0x1.a700e3c453ca4p+0,
    0x1.a6fe7add8d95p+0, 0x1.a6fc17fafdbc8p+0, 0x1.a6f9bb0638052p+0,
    0x1.a6f763e93ff54p+0, 0x1.a6f5128e84c03p+0, 0x1.a6f2c6e0dd431p+0,
    0x1.a6f080cb8b8c4p+0, 0x1.a6ee403a31c8fp+0, 0x1.a6ec0518d8a0fp+0,
    0x1.a6e9cf53e4eccp+0, 0x1.a6e79ed81bba6p+0, 0x1.a6e573929e6abp+0,
    0x1.a6e34d70e4388p+0, 0x1.a6e12c60bef13p+0, 0x1.a6df1050551b4p+0,
    0x1.a6dcf92e207c3p+0, 0x1.a6dae6e8eb9b2p+0, 0x1.a6d8d96fd0fddp+0,
    0x1.a6d6d0b23ab11p+0, 0x1.a6d4cc9fdcd07p+0, 0x1.a6d2cd28b6f1fp+0,
    0x1.a6d0d23d11f38p+0, 0x1.a6cedbcd7bad7p+0, 0x1.a6cce9cacaa95p+0,
    0x1.a6cafc2617ed9p+0, 0x1.a6c912d0be6cep+0, 0x1.a6c72dbc5ad8fp+0,
    0x1.a6c54cdacb1d6p+0, 0x1.a6c3701e29f0dp+0, 0x1.a6c19778ceecbp+0,
    0x1.a6bfc2dd4dcap+0, 0x1.a6bdf23e75c36p+0, 0x1.a6bc258f4d53ap+0,
    0x1.a6ba5cc315052p+0, 0x1.a6b897cd42fc6p+0, 0x1.a6b6d6a18208bp+0,
    0x1.a6b51933b470cp+0, 0x1.a6b35f77eee4ap+0, 0x1.a6b1a962759fbp+0,
    0x1.a6aff6e7c3334p+0, 0x1.a6ae47fc7e8afp+0, 0x1.a6ac9c957f39dp+0,
    0x1.a6aaf4a7cc8ccp+0, 0x1.a6a950289a21bp+0, 0x1.a6a7af0d468eep+0,
    0x1.a6a6114b5f9f4p+0, 0x1.a6a476d89bf17p+0, 0x1.a6a2dfaadb1aap+0,
    0x1.a6a14bb828281p+0, 0x1.a69fbaf6b34f8p+0, 0x1.a69e2d5cd941p+0,
    0x1.a69ca2e117654p+0,
};
// StudentTQuantile((1 + kBandLevel) / 2, 1 + k / kSteps) for k = 0 to kFine.
constexpr std::array<double, kFine + 1> kEighths = {
    0x1.9414813ba661ep+2, 0x1.4fcf22b494bbcp+2, 0x1.23127158d79d3p+2,
    0x1.03e5d30680f14p+2, 0x1.da435d780a7e9p+1, 0x1.b7c3d01e57b39p+1,
    0x1.9cd7b2f04150cp+1, 0x1.87515752ecb57p+1, 0x1.75c216663495cp+1,
    0x1.6730181f0b0f8p+1, 0x1.5aebdbeae14bap+1, 0x1.5076d719ee409p+1,
    0x1.4773b521ddbb4p+1, 0x1.3f9c3f44f493cp+1, 0x1.38bab42b44f9bp+1,
    0x1.32a54735ea294p+1, 0x1.2d3b035609bc1p+1, 0x1.2861989f26b9dp+1,
    0x1.2403c84211795p+1, 0x1.20103d8fc7aa6p+1, 0x1.1c78b36261498p+1,
    0x1.19314fef6227cp+1, 0x1.163027ef78ae5p+1, 0x1.136cde997ba02p+1,
    0x1.10e05b01ad864p+1, 0x1.0e848d8892773p+1, 0x1.0c54417a2b986p+1,
    0x1.0a4af805301b4p+1, 0x1.0864ca6d11d79p+1, 0x1.069e51e0937cp+1,
    0x1.04f493c118984p+1, 0x1.0364f16f4da38p+1, 0x1.01ed1ae7a962fp+1,
    0x1.008b03a1ba0f5p+1, 0x1.fe79b2879a721p+0, 0x1.fc01f7a7bac28p+0,
    0x1.f9abee414cb7cp+0, 0x1.f774fa5755a79p+0, 0x1.f55ac2cf9cd1dp+0,
    0x1.f35b2951571e7p+0, 0x1.f174434b0b9a7p+0, 0x1.efa453f020cbcp+0,
    0x1.ede9c7070bc9dp+0, 0x1.ec432c67f48f8p+0, 0x1.eaaf34112b40ep+0,
    0x1.e92caabb46e8ap+0, 0x1.e7ba76da6e3aap+0, 0x1.e65795fd492fap+0,
    0x1.e5031a7c9018bp+0, 0x1.e3bc2970349d3p+0, 0x1.e281f8e0cfe2fp+0,
    0x1.e153ce2d674a7p+0, 0x1.e030fc9ec454cp+0, 0x1.df18e42296ae3p+0,
    0x1.de0af02969f65p+0, 0x1.dd0696a32a5acp+0, 0x1.dc0b571689432p+0,
    0x1.db18b9d012ab4p+0, 0x1.da2e4f26302d4p+0, 0x1.d94baecfb3318p+0,
    0x1.d870774aced15p+0, 0x1.d79c4d52addb4p+0, 0x1.d6cedb620bb9ap+0,
    0x1.d607d1416946ep+0, 0x1.d546e39fa2186p+0, 0x1.d48bcbb3cc5f7p+0,
    0x1.d3d646e76e377p+0, 0x1.d32616882f97p+0, 0x1.d27aff8048e91p+0,
    0x1.d1d4ca1503ef2p+0, 0x1.d13341aab77ebp+0, 0x1.d096348db746dp+0,
    0x1.cffd73bfbf621p+0, 0x1.cf68d2c9704b4p+0, 0x1.ced8278f7b233p+0,
    0x1.ce4b4a2b2826ep+0, 0x1.cdc214c5ea24bp+0, 0x1.cd3c6377b97b7p+0,
    0x1.ccba1427f830bp+0, 0x1.cc3b0670a6d69p+0, 0x1.cbbf1b83b77d1p+0,
    0x1.cb46361250c5fp+0, 0x1.cad03a35d7a6p+0, 0x1.ca5d0d5a9a3c2p+0,
    0x1.c9ec962bf9a39p+0, 0x1.c97ebc81f3dafp+0, 0x1.c913694ff1a0cp+0,
    0x1.c8aa8694bea7cp+0, 0x1.c843ff4b94e43p+0, 0x1.c7dfbf5e25a67p+0,
    0x1.c77db3978d253p+0, 0x1.c71dc9981eb9cp+0, 0x1.c6bfefc9f99f6p+0,
    0x1.c6641556575b1p+0, 0x1.c60a2a1b862f1p+0, 0x1.c5b21ea3832dep+0,
    0x1.c55be41b2867ep+0, 0x1.c5076c49e4bbdp+0, 0x1.c4b4a989f3989p+0,
    0x1.c4638ec10bc3ep+0, 0x1.c4140f597cf5fp+0, 0x1.c3c61f3bb4b34p+0,
    0x1.c379b2c823747p+0, 0x1.c32ebed17b98ep+0, 0x1.c2e538974437cp+0,
    0x1.c29d15c0ba53p+0, 0x1.c2564c57fb3f4p+0, 0x1.c210d2c573981p+0,
    0x1.c1cc9fcb8e543p+0, 0x1.c189aa829ff28p+0, 0x1.c147ea5509eb6p+0,
    0x1.c10756fb92f63p+0, 0x1.c0c7e879f0d6p+0, 0x1.c089971b80a47p+0,
    0x1.c04c5b702ad14p+0, 0x1.c0102e4970341p+0, 0x1.bfd508b79dafp+0,
    0x1.bf9ae40724368p+0, 0x1.bf61b9be12f9fp+0, 0x1.bf298399b1d4cp+0,
    0x1.bef23b8c3a0cp+0, 0x1.bebbdbbaabad1p+0, 0x1.be865e7abdf58p+0,
    0x1.be51be50e91f8p+0, 0x1.be1df5ee88563p+0, 0x1.bdeb003012428p+0,
    0x1.bdb8d81b67338p+0, 0x1.bd8778de33716p+0, 0x1.bd56ddcc64e1ep+0,
    0x1.bd27025eb2c0ep+0, 0x1.bcf7e231369b3p+0, 0x1.bcc97902158bcp+0,
    0x1.bc9bc2b038edap+0, 0x1.bc6ebb3a15aafp+0, 0x1.bc425ebc816f9p+0,
    0x1.bc16a97195065p+0, 0x1.bbeb97af9b2b6p+0, 0x1.bbc125e80b45dp+0,
    0x1.bb9750a68f5bp+0, 0x1.bb6e149014bd4p+0, 0x1.bb456e61e6df1p+0,
    0x1.bb1d5af0d3d56p+0, 0x1.baf5d7285a0e5p+0, 0x1.bacee009dec1fp+0,
    0x1.baa872abecc06p+0, 0x1.ba828c397b242p+0, 0x1.ba5d29f13b9dap+0,
    0x1.ba384924efe1cp+0, 0x1.ba13e738c6069p+0, 0x1.b9f001a2bb5dbp+0,
    0x1.b9cc95ea058dcp+0, 0x1.b9a9a1a681a3ep+0, 0x1.b987228028cb4p+0,
    0x1.b965162e8a7aep+0, 0x1.b9437a784bc03p+0, 0x1.b9224d32ab923p+0,
    0x1.b9018c410bc81p+0, 0x1.b8e135947ea13p+0, 0x1.b8c1472b58994p+0,
    0x1.b8a1bf10c65acp+0, 0x1.b8829b5c66b06p+0, 0x1.b863da31e829fp+0,
    0x1.b84579c0aa726p+0, 0x1.b827784363121p+0, 0x1.b809d3ffc58p+0,
    0x1.b7ec8b462e66dp+0, 0x1.b7cf9c7151f16p+0, 0x1.b7b305e5ed03ep+0,
    0x1.b796c6127938p+0, 0x1.b77adb6ee3979p+0, 0x1.b75f447c45d6cp+0,
    0x1.b743ffc4a2152p+0, 0x1.b7290bdaa0f5fp+0, 0x1.b70e675951f8ap+0,
    0x1.b6f410e3ee0e8p+0, 0x1.b6da07259c2fdp+0, 0x1.b6c048d138193p+0,
    0x1.b6a6d4a11acabp+0, 0x1.b68da956e50b4p+0, 0x1.b674c5bb4b973p+0,
    0x1.b65c289de5165p+0, 0x1.b643d0d4f9b53p+0, 0x1.b62bbd3d544d1p+0,
    0x1.b613ecba151fdp+0, 0x1.b5fc5e3486014p+0, 0x1.b5e5109befe82p+0,
    0x1.b5ce02e571ecp+0, 0x1.b5b7340bd9809p+0, 0x1.b5a0a30f7bf49p+0,
    0x1.b58a4ef6113e7p+0, 0x1.b57436ca8fd2ap+0, 0x1.b55e599d09b7ap+0,
    0x1.b548b6828a9bcp+0, 0x1.b5334c94f708ep+0, 0x1.b51e1af2ec89ap+0,
    0x1.b50920bfa2d49p+0, 0x1.b4f45d22cde53p+0, 0x1.b4dfcf4880f5fp+0,
    0x1.b4cb7661125ffp+0, 0x1.b4b751a100585p+0, 0x1.b4a36040d66dcp+0,
    0x1.b48fa17d13e7p+0, 0x1.b47c149612c65p+0, 0x1.b468b8cfefa3p+0,
    0x1.b4558d7272299p+0, 0x1.b44291c8f6512p+0, 0x1.b42fc52256357p+0,
    0x1.b41d26d0d498p+0, 0x1.b40ab62a07fc9p+0, 0x1.b3f87286c6632p+0,
    0x1.b3e65b43118e3p+0, 0x1.b3d46fbe03dd4p+0, 0x1.b3c2af59bdb19p+0,
    0x1.b3b1197b5355fp+0, 0x1.b39fad8abb69bp+0, 0x1.b38e6af2bdc1fp+0,
    0x1.b37d5120e2d81p+0, 0x1.b36c5f856389dp+0, 0x1.b35b959319769p+0,
    0x1.b34af2bf6fa2fp+0, 0x1.b33a7682539fep+0, 0x1.b32a2056270ecp+0,
    0x1.b319efb7b18a2p+0, 0x1.b309e42612effp+0, 0x1.b2f9fd22b609bp+0,
    0x1.b2ea3a314390ep+0, 0x1.b2da9ad79586p+0, 0x1.b2cb1e9daae06p+0,
    0x1.b2bbc50d9b941p+0, 0x1.b2ac8db38cdfbp+0, 0x1.b29d781da5eedp+0,
    0x1.b28e83dc04c55p+0, 0x1.b27fb080b375ep+0, 0x1.b270fd9f9d926p+0,
    0x1.b2626ace85ffbp+0, 0x1.b253f7a4fce2fp+0, 0x1.b245a3bc55f37p+0,
    0x1.b2376eaf9ef9fp+0, 0x1.b229581b968ap+0, 0x1.b21b5f9ea305dp+0,
    0x1.b20d84d8c9c81p+0, 0x1.b1ffc76ba69f4p+0, 0x1.b1f226fa63594p+0,
    0x1.b1e4a329afb16p+0, 0x1.b1d73b9fb9499p+0, 0x1.b1c9f00423f2ap+0,
    0x1.b1bcc000020b4p+0, 0x1.b1afab3dcd275p+0, 0x1.b1a2b1695ed28p+0,
};

// Corrects the normal quantile z by four terms in 1/v, each g a fixed polynomial in z. For z =
// 1.644854 and v = 257 the first term adds 0.005929 and the second 0.0000215, giving 1.650804,
// just below the table's 1.650828 for 256. The terms grow as v falls, so it suits large v only.
double CornishFisher(double z, double v) {
  const double z2 = z * z, z3 = z2 * z, z5 = z3 * z2, z7 = z5 * z2, z9 = z7 * z2;
  const double g1 = (z3 + z) / 4;
  const double g2 = (5 * z5 + 16 * z3 + 3 * z) / 96;
  const double g3 = (3 * z7 + 19 * z5 + 17 * z3 - 15 * z) / 384;
  const double g4 = (79 * z9 + 776 * z7 + 1482 * z5 - 1920 * z3 - 945 * z) / 92160;
  return z + g1 / v + g2 / (v * v) + g3 / (v * v * v) + g4 / (v * v * v * v);
}

}  // namespace

// With x = v / (v + t * t), I_x(v/2, 1/2) is the probability that |T| exceeds |t|, and half of it
// is one tail. The sign of t matters only in the return: for one degree of freedom t = 1 gives x =
// 0.5 and a tail of 0.25, so the result is 0.75, and 0.25 for t = -1.
double StudentTCdf(double t, double dof) {
  const double v = dof;
  const double tail = 0.5 * IncompleteBeta(v / 2, 0.5, v / (v + t * t));
  return t >= 0 ? 1 - tail : tail;
}

// Relies on StudentTCdf rising with t. lo starts at 0, where the distribution function is 0.5,
// which is why p may not be below 0.5; p = 0.5 itself ends just above 0, as the upper end is what
// is returned.
double StudentTQuantile(double p, double dof) {
  // hi doubles until it reaches p: for p = 0.95 and one degree of freedom it goes 1, 2, 4, 8, as 4
  // gives only 0.922, and the bracket is then 0 to 8 around 6.314. The bound in the loop keeps hi
  // finite if p is not reached.
  double lo = 0, hi = 1;
  while (StudentTCdf(hi, dof) < p && hi < std::numeric_limits<double>::max() / 4) hi *= 2;
  // Halve the bracket until its ends are neighbouring doubles.
  for (;;) {
    const double mid = lo + (hi - lo) / 2;
    // Between neighbouring doubles the midpoint rounds onto one of the ends; without this test the
    // loop would not finish.
    if (mid <= lo || mid >= hi) break;
    (StudentTCdf(mid, dof) < p ? lo : hi) = mid;
  }
  // The upper end is the one whose computed probability is at least p. The tables hold this end to
  // the bit, so returning lo or mid would make the tests of the kept factors fail.
  return hi;
}

// Whole degrees of freedom only: a table read up to kTableDof and the expansion above, with no
// call of StudentTQuantile, and so none of lgamma.
double BandQuantile(int dof) {
  // This must come before the table read, where such a dof would give a negative index.
  if (dof <= 0) return std::numeric_limits<double>::quiet_NaN();
  // Entry 0 is for one degree of freedom, so 1 reads 6.314 and 256 reads the last entry.
  if (dof <= kTableDof) return kWhole[dof - 1];
  return CornishFisher(kNormal95, dof);
}

// Picks one of three sources by the size of dof: eighth steps below kFineDof, whole steps from
// there to kTableDof, the expansion from kTableDof on. The two tables hold the same value at 32,
// so the result does not jump where they meet.
double BandQuantileAt(double dof) {
  // Written as a negated comparison so that NaN is caught too; dof < 1 would let it through to the
  // integer conversions below.
  if (!(dof >= 1)) return std::numeric_limits<double>::quiet_NaN();
  // This must precede the conversions to int: a huge or infinite dof ends here, infinity giving
  // kNormal95 itself. It also keeps v + 1 below within the table. At exactly 256 this uses the
  // expansion where BandQuantile reads its table, and the tests allow the two to differ by 1e-12.
  if (dof >= kTableDof) return CornishFisher(kNormal95, dof);
  if (dof >= kFineDof) {
    const int v = static_cast<int>(dof);
    const double f = dof - v;
    // A whole dof gives the table entry to the bit. Otherwise the neighbours are weighted by
    // distance: 32.5 gives v = 32 and f = 0.5, the mean of 1.693889 and 1.692360, or 1.693125.
    return f == 0 ? BandQuantile(v) : (1 - f) * BandQuantile(v) + f * BandQuantile(v + 1);
  }
  // The position in eighths from 1: dof = 2.7 gives x = 13.6, so k = 13 and f = 0.6, between the
  // entries for 2.625 (2.49696) and 2.75 (2.44320), and the result is 2.4647. As dof is below 32
  // here, k is at most 247 and k + 1 at most kFine, the last entry.
  const double x = (dof - 1) * kSteps;
  const int k = static_cast<int>(x);
  const double f = x - k;
  return f == 0 ? kEighths[k] : (1 - f) * kEighths[k] + f * kEighths[k + 1];
}

}  // namespace oska::lsq
