// The effect resource and the reflected shader state on a device: metadata inputs
// becoming parameters and inputs, values and textures reaching the shader, passes with
// internal targets, variations, and the failures of loading. Shaders stay inside the
// part of HLSL that Wine's own compiler handles, so these also pass with BRIVET_HLSL=wine
// (but for the line a compile error names, which that compiler counts its own way).
#include "ResourcesFixture.h"

#include "Assets/Effect/IEffect.h"
#include "Assets/Effect/IEffectFactory.h"
#include "Graphics/DepthStencil.h"
#include "Graphics/ITexture.h"
#include "Graphics/Program.h"
#include "Graphics/RenderTarget.h"
#include "Graphics/Shader.h"
#include "Graphics/Texture2D.h"
#include "LogCapture.h"
#include "Parameters/Parameter.h"
#include "RenderContext.h"
#include "Utility/XML/Document.h"
#include "Utility/XML/Node.h"
#include "repository/Resources/Effect.h"
#include "repository/Resources/ReflectedShaderState.h"
#include "repository/Resources/Texture.h"
#include "windows/HlslCompiler.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <d3d11.h>

#include <string>
#include <vector>

using namespace ResourcesTest;
using Brivet::Assets::Effect::IEffect;
using Brivet::Assets::Resource::IResource;
using Brivet::Base::StaticString;
using Brivet::Base::String;
using Brivet::Graphics::Program;
using Brivet::Utility::Log;

namespace
{
// The vertex stage every test shader shares: one triangle over the whole target, its
// corners (-1, -1), (-1, 3), (3, -1) from the vertex index (Wine's own compiler cannot
// index a constant array with it).
const std::string VertexStage = R"(
struct VS_OUTPUT { float4 Pos : SV_POSITION; float2 Tex : TEXCOORD0; };
VS_OUTPUT vs_main(uint id : SV_VertexID)
{
    VS_OUTPUT o;
    float x = (float)(id / 2) * 4.0 - 1.0;
    float y = (float)(id % 2) * 4.0 - 1.0;
    o.Pos = float4(x, y, 0.5, 1.0);
    o.Tex = float2(0.5, 0.5);
    return o;
}
)";

// Float constants, a matrix, an unnamed texture and a named one, one variation.
const std::string ColourSource = R"(/*
<metadata>
  <input>v4Colour</input>
  <input>fScale</input>
  <input>v2Offset</input>
  <input>v3Missing</input>
  <input>matTransform</input>
  <input>texSource</input>
  <variation>INVERT</variation>
  <passes>
    <pass name="draw" vs="vs_main" ps="ps_main">
      <rasterizer cullMode="none"/>
      <depth read="false" write="false"/>
    </pass>
  </passes>
  <sampler name="smpSource" filter="POINT"/>
</metadata>
*/
cbuffer Parameters
{
    float4 v4Colour;
    float fScale;
    float2 v2Offset;
    float4x4 matTransform;
    float2 v2Resolution;
};
Texture2D texSource;
Texture2D texUnnamed;
SamplerState smpSource;
)" + VertexStage + R"(
float4 ps_main(VS_OUTPUT i) : SV_TARGET
{
    float4 c = v4Colour * fScale + texSource.Sample(smpSource, i.Tex) + texUnnamed.Load(int3(0, 0, 0)) * v2Offset.x;
    c.r = c.r + matTransform[0][0] * v2Offset.y;
#ifdef INVERT
    c = float4(1.0, 1.0, 1.0, 1.0) - c;
#endif
    return c;
}
)";

// Two passes: the first draws into a graph-sized internal target, the second reads it.
// Blue and alpha carry the "v2Resolution" each pass was given.
const std::string TwoPassSource = R"(/*
<metadata>
  <input>v4Colour</input>
  <renderTarget name="texScratch" format="R8G8B8A8_UNORM"/>
  <renderTarget name="texFixed" dimensions="16*8" format="R8G8B8A8_UNORM"/>
  <passes>
    <pass name="first" vs="vs_main" ps="ps_first" renderTargets="texScratch"/>
    <pass name="second" vs="vs_main" ps="ps_second"/>
  </passes>
</metadata>
*/
cbuffer Parameters
{
    float4 v4Colour;
    float2 v2Resolution;
};
Texture2D texScratch;
)" + VertexStage + R"(
float4 ps_first(VS_OUTPUT i) : SV_TARGET
{
    return float4(v4Colour.r, v4Colour.g, 0.0, v2Resolution.x / 255.0);
}
float4 ps_second(VS_OUTPUT i) : SV_TARGET
{
    float4 s = texScratch.Load(int3(0, 0, 0));
    return float4(s.r, s.g, s.a, v2Resolution.y / 255.0);
}
)";

// Two variations: red marks the first, green the second.
const std::string VariationSource = R"(/*
<metadata>
  <variation>ENABLE_SHADOWS</variation>
  <variation>SKINNING_ENABLED</variation>
  <passes>
    <pass name="only" vs="vs_main" ps="ps_main"/>
    <pass name="empty"/>
  </passes>
</metadata>
*/
)" + VertexStage + R"(
float4 ps_main(VS_OUTPUT i) : SV_TARGET
{
    float4 c = float4(0.0, 0.0, 0.0, 1.0);
#ifdef ENABLE_SHADOWS
    c.r = 1.0;
#endif
#ifdef SKINNING_ENABLED
    c.g = 1.0;
#endif
    return c;
}
)";

// Two internal targets written by one pass (with a name between them that does not
// exist), a pass whose only name does not exist, and a pass without names that reads both.
const std::string BindingSource = R"(/*
<metadata>
  <renderTarget name="texA" dimensions="16*8" format="R8G8B8A8_UNORM"/>
  <renderTarget name="texB" dimensions="16*8" format="R8G8B8A8_UNORM"/>
  <passes>
    <pass name="write" vs="vs_main" ps="ps_write" renderTargets="texA,texNone,texB">
      <depth read="true" write="false"/>
    </pass>
    <pass name="nowhere" vs="vs_main" ps="ps_write" renderTargets="texNone"/>
    <pass name="read" vs="vs_main" ps="ps_read"/>
  </passes>
</metadata>
*/
Texture2D texA;
Texture2D texB;
struct PS_TARGETS { float4 a : SV_TARGET0; float4 b : SV_TARGET1; };
)" + VertexStage + R"(
PS_TARGETS ps_write(VS_OUTPUT i)
{
    PS_TARGETS o;
    o.a = float4(1.0, 0.0, 0.0, 1.0);
    o.b = float4(0.0, 0.0, 1.0, 1.0);
    return o;
}
float4 ps_read(VS_OUTPUT i) : SV_TARGET
{
    return texA.Load(int3(0, 0, 0)) + texB.Load(int3(0, 0, 0));
}
)";

// Draws with an effect resource bound to its input "Shader", as the 2D layers do: the
// reflected variables become its parameters and inputs.
class ProbeEffect : public IEffect
{
public:
    explicit ProbeEffect(Brivet::Demo* demo) : IEffect(demo) {}

    // Sets the output type, then Declare; with no Shader bound yet, only that input exists and no
    // shader variable is declared.
    bool Initialize() override
    {
        outputTypeName = StaticString<64>("texture");
        Declare();
        return true;
    }
    // A full redeclare after the Shader input changes, so a previous effect's variables are
    // dropped rather than kept beside the new ones.
    void OnInputsChanged() override { Declare(); }
    // Has the state pick up textures now bound to the declared inputs; the parameters stay as
    // declared.
    void OnInputsResolved() override { state.ResolveInputs(this, GetShader()); }
    void SetOutput(IResource* resource) override { output = resource; }
    IResource* GetOutput() override { return output; }
    void Render(const Brivet::RenderContext& context) override { Draw(context.time); }

    // Inputs and parameters are retired before anything is declared, so a variable whose type
    // changed returns under its new value type only; "Shader" is declared first so GetShader can
    // still reach the bound effect while state.Declare reads its reflected variables, and the
    // final ResolveInputs fills textures for inputs already bound.
    void Declare()
    {
        RetireInputs();
        RetireParameters();
        DeclareInput(StaticString<64>("Shader"), StaticString<64>("effect"));
        state.Declare(prefix, this, GetShader());
        state.ResolveInputs(this, GetShader());
    }

    // Null when the Shader input is missing or unbound; a bound resource is taken to be an Effect
    // because the input is declared with type "effect".
    Effect* GetShader()
    {
        Input* input = nullptr;
        if (!inputs.Find(StaticString<64>("Shader"), &input) || !input->bound)
            return nullptr;
        return static_cast<Effect*>(input->bound);
    }

    // Every pass of the shader into the output.
    void Draw(float time)
    {
        Effect* shader = GetShader();
        if (!shader || !output)
            return;
        Texture* target = static_cast<Texture*>(output);
        ID3D11DeviceContext* context = demo->system.GetContext();
        // Programs per pass, one per combination of variations: 2 for a file with one variation, 4
        // for two.
        const uint32_t programs = shader->GetProgramCount();
        for (uint32_t i = 0; i < shader->passes.GetCount(); ++i)
        {
            // Every program of the pass gets its constants, because the variation, and with it the
            // program GetProgram returns, is chosen only after this.
            for (uint32_t k = 0; k < programs; ++k)
                state.Update(shader->passes[i].programs[k], time);
            // The variation is written on the Effect itself, which all users of the same file
            // share; without selectVariation the Effect's current value is used.
            if (selectVariation)
                shader->currentVariation = variation;
            shader->BeginPass(i);
            // A pass that names no existing internal target draws into the output given here.
            shader->BindPassTargets(i, target, nullptr);
            // Binds the effect's internal targets as textures for this pass, which is how the
            // second pass of a two-pass file reads what the first wrote.
            shader->BindInternalTextures(i);
            for (uint32_t k = 0; k < programs; ++k)
                state.BindResources(shader->passes[i].programs[k]);
            // The program for this pass under the variation now set on the Effect.
            Program* program = shader->GetProgram(i);
            if (program->GetStageMask() == 0)
                continue; // a pass without stages draws nothing
            program->Bind(); // uploads what changed since BeginPass
            // No input layout or vertex buffer: the vertex stage builds its triangle from
            // SV_VertexID, three vertices covering the whole target.
            context->IASetInputLayout(nullptr);
            context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
            context->Draw(3, 0);
        }
        // After EndPass the shared Effect is at no pass and variation 0, as a test below checks,
        // so the next user of the file starts from there.
        if (endPass)
            shader->EndPass();
    }

    // Looks a parameter up by its declared name, prefix included, and casts without checking, so T
    // must match the reflected type, as D3DXVECTOR4 for a float4; null when no parameter has that
    // name.
    template <typename T>
    Brivet::Parameters::Parameter<T>* Find(const char* name)
    {
        Parameter* record = nullptr;
        if (!parameters.Find(StaticString<64>(name), &record))
            return nullptr;
        return static_cast<Brivet::Parameters::Parameter<T>*>(record->parameter);
    }

    // Holds the per-type parameter maps and the texture map built from the bound effect's
    // reflection.
    ReflectedShaderState state;
    // Not owned by the probe; Draw does nothing while it is null, as in the tests that only
    // inspect declarations.
    IResource* output = nullptr;
    String prefix;
    // When set, Draw writes variation onto the Effect before each pass.
    bool selectVariation = false;
    uint32_t variation = 0;
    bool endPass = true;
};

class ProbeFactory : public Brivet::Assets::Effect::IEffectFactory
{
public:
    // The name a graph description uses in <effect type="EffectProbe">.
    StaticString<64> GetName() override { return StaticString<64>("EffectProbe"); }
    IEffect* Create(Brivet::Demo* demo) override { return new ProbeEffect(demo); }
};
// One instance with static lifetime, registered with the demo by the graph test below.
ProbeFactory g_ProbeFactory;

class EffectTest : public DemoTest
{
protected:
    // Probes go first, while the effects they point to are still held; then effects are released,
    // targets released and destroyed, and the graph reset, and the empty cache at the end shows
    // every test gave back all it took.
    void TearDown() override
    {
        for (ProbeEffect* probe : probes)
            delete probe;
        for (IResource* resource : loaded)
            demo->resourceManager.ReleaseResource(resource);
        for (IResource* resource : targets)
        {
            resource->ReleaseTarget();
            demo->resourceManager.DestroyDynamic("texture", resource);
        }
        graph.reset();
        EXPECT_EQ(demo->resourceManager.GetCache().GetCount(), 0u);
    }

    Effect* LoadEffect(const char* path, const std::string& source, Brivet::Compositing::Graph* owner = nullptr)
    {
        // The archive entry is rewritten on each call, but a path already cached returns the
        // cached effect, as loading twopass.fx for a second graph shows.
        Archive().entries[path] = source;
        IResource* resource = demo->GetResource(owner ? owner : graph.get(), "effect", path, nullptr);
        // Only successes are kept for release, so a failed load leaves TearDown nothing to do.
        if (resource)
            loaded.push_back(resource);
        return static_cast<Effect*>(resource);
    }

    // An acquired render target of the graph's output size.
    Texture* Target(Brivet::Compositing::Graph* owner = nullptr)
    {
        // No description, so the texture takes the owner graph's output size: 64 by 32 for the
        // fixture's graph, 32 by 16 for MakeGraph(32, 16).
        IResource* resource = demo->resourceManager.CreateDynamic(owner ? owner : graph.get(), "texture", nullptr);
        EXPECT_NE(resource, nullptr);
        targets.push_back(resource);
        // A fresh target's first acquire reports 1; TearDown releases it once.
        EXPECT_EQ(resource->AcquireTarget(), 1u);
        return static_cast<Texture*>(resource);
    }

    ProbeEffect* Probe(Effect* shader, IResource* output, const char* prefix = "")
    {
        // The calls run in the order a graph uses: initialize, bind Shader, redeclare from the
        // effect, resolve texture inputs, then set the output.
        ProbeEffect* probe = new ProbeEffect(demo);
        probes.push_back(probe);
        // Set before Initialize, because Declare reads it to name the parameters.
        probe->prefix = String(prefix);
        EXPECT_TRUE(probe->Initialize());
        probe->SetInput(StaticString<64>("Shader"), shader);
        probe->OnInputsChanged();
        probe->OnInputsResolved();
        probe->SetOutput(output);
        return probe;
    }

    static uint32_t FirstPixel(Texture* texture)
    {
        const std::vector<uint32_t> pixels =
            ReadPixels(static_cast<Brivet::Graphics::Texture2D*>(texture->GetTexture())->GetTexture());
        // The pixel at half the pixel count: for 64 by 32, index 1024, the first pixel of row 16;
        // one triangle covers the whole target, so any pixel gives the same result. 0xDEADBEEF is
        // returned when nothing was read.
        return pixels.empty() ? 0xDEADBEEF : pixels[pixels.size() / 2];
    }

    std::vector<ProbeEffect*> probes;
    std::vector<IResource*> loaded;
    std::vector<IResource*> targets;
};
} // namespace

TEST_F(EffectTest, MetadataInputsBecomeParametersAndInputs)
{
    Effect* shader = LoadEffect("colour.fx", ColourSource);
    ASSERT_NE(shader, nullptr) << ::testing::PrintToString(Lines(Log::LevelError));
    EXPECT_TRUE(Lines(Log::LevelError).empty());
    EXPECT_EQ(shader->passes.GetCount(), 1u);
    // One variation gives 2 programs for the single pass, without and with INVERT.
    EXPECT_EQ(shader->GetProgramCount(), 2u);
    EXPECT_EQ(shader->samplers.GetCount(), 1u);
    // No pass is active right after loading.
    EXPECT_EQ(shader->currentPass, Effect::NoPass);

    // What the reflection made of the named variables
    ASSERT_EQ(shader->inputs.GetCount(), 1u); // texUnnamed is used but not named
    EXPECT_STREQ(shader->inputs[0].name.GetText(), "texSource");
    EXPECT_EQ(shader->inputs[0].kind, (uint32_t)ShaderReflectionHostBase::ShaderInput::KindTexture);
    EXPECT_EQ(shader->constants.GetCount(), 3u); // not matTransform, not the missing v3Missing
    // HasVariable sees every reflected variable, named in the metadata or not, and nothing the
    // shader lacks.
    EXPECT_TRUE(shader->HasVariable("matTransform"));
    EXPECT_TRUE(shader->HasVariable("texUnnamed"));
    EXPECT_FALSE(shader->HasVariable("v3Missing"));

    ProbeEffect* probe = Probe(shader, nullptr);
    ASSERT_NE(probe->Find<D3DXVECTOR4>("v4Colour"), nullptr);
    ASSERT_NE(probe->Find<float>("fScale"), nullptr);
    ASSERT_NE(probe->Find<D3DXVECTOR2>("v2Offset"), nullptr);
    // The three reflected constants become the three parameters: v4Colour, fScale and v2Offset.
    EXPECT_EQ(probe->parameters.GetCount(), 3u);
    IEffect::Parameter* record = nullptr;
    ASSERT_TRUE(probe->parameters.Find(StaticString<64>("v4Colour"), &record));
    EXPECT_EQ(record->type, (uint32_t)Brivet::Parameters::Type::Vector4);
    const D3DXVECTOR4 zero = probe->Find<D3DXVECTOR4>("v4Colour")->GetValue(0.0f);
    // A new parameter starts at zero in every component.
    EXPECT_EQ(zero.x + zero.y + zero.z + zero.w, 0.0f);

    // The probe's own Shader input plus texSource, declared with type "texture".
    ASSERT_EQ(probe->inputs.GetCount(), 2u);
    IEffect::Input* input = nullptr;
    ASSERT_TRUE(probe->inputs.Find(StaticString<64>("texSource"), &input));
    EXPECT_STREQ(input->type.GetText(), "texture");

    // With a prefix the parameter is declared as "<prefix> - <name>", still written by the plain name.
    ProbeEffect* prefixed = Probe(shader, nullptr, "Layer");
    EXPECT_NE(prefixed->Find<D3DXVECTOR4>("Layer - v4Colour"), nullptr);
    EXPECT_EQ(prefixed->Find<D3DXVECTOR4>("v4Colour"), nullptr);
    EXPECT_TRUE(prefixed->state.float4Parameters.Find(String("v4Colour")));
}

TEST_F(EffectTest, ParameterValueAndBoundTextureReachTheShader)
{
    Effect* shader = LoadEffect("colour.fx", ColourSource);
    ASSERT_NE(shader, nullptr);
    Texture* output = Target();
    ProbeEffect* probe = Probe(shader, output);
    probe->Find<D3DXVECTOR4>("v4Colour")->SetValue(0.0f, D3DXVECTOR4(0.25f, 0.5f, 0.75f, 1.0f), 0.0f);
    probe->Find<float>("fScale")->SetValue(0.0f, 1.0f, 0.0f);

    probe->Draw(0.0f);
    // fScale 1 and v2Offset 0 zero the texUnnamed and matTransform terms and the unbound texSource
    // reads zero, leaving v4Colour: 0.25, 0.5, 0.75 become 64, 128, 191 after rounding 63.75 and
    // 191.25.
    EXPECT_TRUE(SameColour(FirstPixel(output), Rgba(64, 128, 191))) << ColourText(FirstPixel(output));

    // A texture bound to "texSource" is added in.
    Texture* source = Target();
    const float red[4] = {0.25f, 0.0f, 0.0f, 0.0f};
    // Cleared directly through the device context, so the source holds 0.25 red and zeros
    // elsewhere.
    demo->system.GetContext()->ClearRenderTargetView(source->GetTexture()->GetRenderTargetView(), red);
    probe->SetInput(StaticString<64>("texSource"), source);
    // Has the state take up the new binding before the draw.
    probe->OnInputsResolved();
    probe->Draw(0.0f);
    // Red is 0.25 + 0.25 = 0.5, so 128; green and blue are unchanged.
    EXPECT_TRUE(SameColour(FirstPixel(output), Rgba(128, 128, 191))) << ColourText(FirstPixel(output));

    // Unbound again: the slot reads zeros, not the previous draw's texture.
    probe->SetInput(StaticString<64>("texSource"), nullptr);
    probe->OnInputsResolved();
    Texture** kept = nullptr;
    ASSERT_TRUE(probe->state.textures.Find(String("texSource"), &kept));
    // The entry stays, set to null, rather than keeping the previous texture.
    EXPECT_EQ(*kept, nullptr);
    probe->Draw(0.0f);
    EXPECT_TRUE(SameColour(FirstPixel(output), Rgba(64, 128, 191))) << ColourText(FirstPixel(output));
}

TEST_F(EffectTest, ResolveTakesOnlyResourcesOfTheInputsType)
{
    Effect* shader = LoadEffect("colour.fx", ColourSource);
    ASSERT_NE(shader, nullptr);
    ProbeEffect* probe = Probe(shader, nullptr);

    // Put an effect where a texture belongs, past SetInput's own check.
    IEffect::Input* input = nullptr;
    ASSERT_TRUE(probe->inputs.Find(StaticString<64>("texSource"), &input));
    input->bound = shader;
    // An effect where a texture input is gets stored as null instead of the mismatched resource.
    probe->state.ResolveInputs(probe, shader);
    Texture** kept = nullptr;
    ASSERT_TRUE(probe->state.textures.Find(String("texSource"), &kept));
    EXPECT_EQ(*kept, nullptr);
}

TEST_F(EffectTest, DeclareKeepsEachVariableUnderOneValueType)
{
    Effect* first = LoadEffect("colour.fx", ColourSource);
    // The same names with other types: fScale becomes a float2, v4Colour a float.
    std::string other = ColourSource;
    // Each replace length is its search text's length: "float fScale;" is 13, "float4 v4Colour;"
    // 16, "v4Colour * fScale" 17.
    other.replace(other.find("float fScale;"), 13, "float2 fScale;");
    other.replace(other.find("float4 v4Colour;"), 16, "float v4Colour;");
    // Taking fScale.x keeps the product a scalar times a scalar, so the changed file still
    // compiles.
    other.replace(other.find("v4Colour * fScale"), 17, "v4Colour * fScale.x");
    Effect* second = LoadEffect("other.fx", other);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr) << ::testing::PrintToString(Lines(Log::LevelError));

    ProbeEffect* probe = Probe(first, nullptr);
    EXPECT_TRUE(probe->state.floatParameters.Find(String("fScale")));
    probe->SetInput(StaticString<64>("Shader"), second);
    // Redeclaring against the second effect moves each name into the map of its new type and
    // leaves it in no other.
    probe->OnInputsChanged();

    EXPECT_FALSE(probe->state.floatParameters.Find(String("fScale")));
    EXPECT_TRUE(probe->state.float2Parameters.Find(String("fScale")));
    EXPECT_FALSE(probe->state.float4Parameters.Find(String("v4Colour")));
    EXPECT_TRUE(probe->state.floatParameters.Find(String("v4Colour")));
    // Three in all across the four maps: v4Colour and fScale under their new types, plus v2Offset.
    EXPECT_EQ(probe->state.floatParameters.GetCount() + probe->state.float2Parameters.GetCount() +
                  probe->state.float3Parameters.GetCount() + probe->state.float4Parameters.GetCount(),
              3u);

    // Without a shader nothing is declared and nothing is written.
    probe->SetInput(StaticString<64>("Shader"), nullptr);
    probe->OnInputsChanged();
    EXPECT_EQ(probe->state.floatParameters.GetCount() + probe->state.float2Parameters.GetCount(), 0u);
}

TEST_F(EffectTest, TwoPassesThroughAnInternalTargetOfTheGraphsSize)
{
    Effect* shader = LoadEffect("twopass.fx", TwoPassSource);
    ASSERT_NE(shader, nullptr) << ::testing::PrintToString(Lines(Log::LevelError));
    ASSERT_EQ(shader->passes.GetCount(), 2u);
    // Both texScratch and the fixed-size texFixed are created at load.
    EXPECT_EQ(shader->internalTargets.GetCount(), 2u);
    Brivet::Graphics::RenderTarget** scratch = nullptr;
    ASSERT_TRUE(shader->internalTargets.Find(String("texScratch"), &scratch));
    EXPECT_EQ((*scratch)->GetWidth(), 64u); // no "dimensions": the loading graph's output size
    EXPECT_EQ((*scratch)->GetHeight(), 32u);

    Texture* output = Target();
    ProbeEffect* probe = Probe(shader, output);
    // Red 0.5 and green 1 pass through texScratch as 128 and 255; v2Resolution gives each pass its
    // target's size, so texScratch's width 64 lands in blue and the output's height 32 in alpha.
    probe->Find<D3DXVECTOR4>("v4Colour")->SetValue(0.0f, D3DXVECTOR4(0.5f, 1.0f, 0.0f, 1.0f), 0.0f);
    probe->Draw(0.0f);
    // red, green from the first pass; blue its width, alpha the output's height
    EXPECT_TRUE(SameColour(FirstPixel(output), Rgba(128, 255, 64, 32))) << ColourText(FirstPixel(output));

    // The same file drawn for a graph of another size gets internal targets of that size.
    std::unique_ptr<Brivet::Compositing::Graph> small = MakeGraph(32, 16);
    EXPECT_EQ(LoadEffect("twopass.fx", TwoPassSource, small.get()), shader); // cached
    Texture* smallOutput = Target(small.get());
    probe->SetOutput(smallOutput);
    // The same cached Effect now draws with 32 by 16 targets, so blue is 32 and alpha 16.
    probe->Draw(0.0f);
    EXPECT_TRUE(SameColour(FirstPixel(smallOutput), Rgba(128, 255, 32, 16))) << ColourText(FirstPixel(smallOutput));

    // And the first graph still draws at its own.
    probe->SetOutput(output);
    probe->Draw(0.0f);
    EXPECT_TRUE(SameColour(FirstPixel(output), Rgba(128, 255, 64, 32))) << ColourText(FirstPixel(output));

    // The small graph's target goes before its graph.
    smallOutput->ReleaseTarget();
    demo->resourceManager.DestroyDynamic("texture", smallOutput);
    // Popped so TearDown does not release the destroyed target again.
    targets.pop_back();
}

TEST_F(EffectTest, PassTargetsStatesAndInternalTextures)
{
    std::unique_ptr<Brivet::Compositing::Graph> small = MakeGraph(16, 8);
    // Loaded for a 16 by 8 graph, the size of texA and texB, so the output and internal targets
    // share one viewport.
    Effect* shader = LoadEffect("binding.fx", BindingSource, small.get());
    ASSERT_NE(shader, nullptr) << ::testing::PrintToString(Lines(Log::LevelError));
    ASSERT_EQ(shader->passes.GetCount(), 3u);
    // Only a pass with a depth element gets a depth-stencil state of its own.
    EXPECT_NE(shader->passes[0].depthStencilState, nullptr);
    EXPECT_EQ(shader->passes[1].depthStencilState, nullptr);
    Brivet::Graphics::RenderTarget** a = nullptr;
    Brivet::Graphics::RenderTarget** b = nullptr;
    ASSERT_TRUE(shader->internalTargets.Find(String("texA"), &a));
    ASSERT_TRUE(shader->internalTargets.Find(String("texB"), &b));

    // An output of the same size with a depth target of its own
    Brivet::Utility::XML::Document document;
    // Described with a depth format, so the output has a depth view to compare with what the pass
    // binds.
    ASSERT_TRUE(document.Load("<dynamic><rendertarget format=\"R8G8B8A8_UNORM\" "
                              "depthFormat=\"D24_UNORM_S8_UINT\"/></dynamic>"));
    const Brivet::Utility::XML::Node element(document.GetHandle()->document_element(), &document);
    IResource* resource = demo->resourceManager.CreateDynamic(small.get(), "texture", &element);
    ASSERT_NE(resource, nullptr);
    targets.push_back(resource);
    ASSERT_EQ(resource->AcquireTarget(), 1u);
    Texture* output = static_cast<Texture*>(resource);
    ASSERT_NE(output->GetDepthTexture(), nullptr);
    ID3D11DepthStencilView* outputDepth =
        static_cast<Brivet::Graphics::DepthStencil*>(output->GetDepthTexture())->GetDepthStencilView();

    ID3D11DeviceContext* context = demo->system.GetContext();
    ID3D11RenderTargetView* views[8] = {};
    ID3D11DepthStencilView* depth = nullptr;
    // OMGetRenderTargets adds a reference to each view it returns; they are released at once and
    // the pointers kept only for comparison.
    auto boundTargets = [&]() {
        for (ID3D11RenderTargetView*& view : views)
            view = nullptr;
        context->OMGetRenderTargets(8, views, &depth);
        for (ID3D11RenderTargetView* view : views)
            if (view)
                view->Release();
        if (depth)
            depth->Release();
    };

    // A pass without "depth" keeps the state the previous draw left; one with it sets its
    // own with stencil reference 1.
    D3D11_DEPTH_STENCIL_DESC desc = {};
    desc.DepthEnable = FALSE;
    desc.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ZERO;
    desc.DepthFunc = D3D11_COMPARISON_ALWAYS;
    ID3D11DepthStencilState* earlier = nullptr;
    ASSERT_HRESULT_SUCCEEDED(demo->system.GetDevice()->CreateDepthStencilState(&desc, &earlier));
    // A different state and stencil reference 7 set beforehand, to see whether BeginPass replaces
    // them.
    context->OMSetDepthStencilState(earlier, 7);
    shader->BeginPass(1);
    EXPECT_EQ(shader->currentPass, 1u);
    ID3D11DepthStencilState* state = nullptr;
    UINT reference = 0;
    context->OMGetDepthStencilState(&state, &reference);
    EXPECT_EQ(state, earlier);
    EXPECT_EQ(reference, 7u);
    // OMGetDepthStencilState adds a reference, given back here.
    if (state)
        state->Release();
    shader->BeginPass(0);
    context->OMGetDepthStencilState(&state, &reference);
    EXPECT_EQ(state, shader->passes[0].depthStencilState);
    EXPECT_EQ(reference, 1u);
    if (state)
        state->Release();
    earlier->Release();

    // Names that do not exist bind nothing.
    output->BindAsRenderTarget();
    // Pass 1 names only texNone: nothing is bound, false is returned, and the output bound just
    // before stays in slot 0.
    EXPECT_FALSE(shader->BindPassTargets(1, output, nullptr));
    boundTargets();
    EXPECT_EQ(views[0], output->GetTexture()->GetRenderTargetView());
    EXPECT_EQ(views[1], nullptr);

    // The names found, in list order, with the output's depth.
    EXPECT_TRUE(shader->BindPassTargets(0, output, nullptr));
    boundTargets();
    EXPECT_EQ(views[0], (*a)->GetRenderTargetView());
    EXPECT_EQ(views[1], (*b)->GetRenderTargetView());
    for (uint32_t i = 2; i < 8; ++i)
        EXPECT_EQ(views[i], nullptr) << i;
    EXPECT_EQ(depth, outputDepth);
    D3D11_VIEWPORT viewport = {};
    UINT viewports = 1;
    context->RSGetViewports(&viewports, &viewport);
    // The viewport follows the internal targets, 16 by 8.
    EXPECT_EQ(viewport.Width, 16.0f);
    EXPECT_EQ(viewport.Height, 8.0f);

    // Drawn: each target gets its own output, and the pass without names reads both into
    // the output.
    context->IASetInputLayout(nullptr);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    // With no Bind call here, the red and blue read back show pass 0's shaders are already set
    // after BeginPass(0).
    context->Draw(3, 0);
    EXPECT_EQ(ReadPixels((*a)->GetTexture())[0], Rgba(255, 0, 0));
    EXPECT_EQ(ReadPixels((*b)->GetTexture())[0], Rgba(0, 0, 255));

    shader->BeginPass(2);
    // Pass 2 names no target: false is returned and the draw that follows lands in the output.
    EXPECT_FALSE(shader->BindPassTargets(2, output, nullptr));
    // texA and texB become ps_read's textures; red plus blue gives magenta.
    shader->BindInternalTextures(2);
    context->Draw(3, 0);
    EXPECT_EQ(FirstPixel(output), Rgba(255, 0, 255));
    shader->EndPass();
    context->ClearState(); // the MRT, depth and view bindings of this test stay here

    output->ReleaseTarget();
    demo->resourceManager.DestroyDynamic("texture", output);
    targets.pop_back();
    // The effect belongs to the small graph, which ends with this test body, so it is released
    // here and removed from the list TearDown walks.
    for (auto it = loaded.begin(); it != loaded.end(); ++it)
    {
        if (*it == shader)
        {
            demo->resourceManager.ReleaseResource(shader);
            loaded.erase(it);
            break;
        }
    }
}

TEST_F(EffectTest, VariationBitsSelectTheProgram)
{
    Effect* shader = LoadEffect("variations.fx", VariationSource);
    ASSERT_NE(shader, nullptr) << ::testing::PrintToString(Lines(Log::LevelError));
    // Two variations give 2^2 = 4 programs for each pass.
    EXPECT_EQ(shader->GetProgramCount(), 4u);
    ASSERT_EQ(shader->passes.GetCount(), 2u);
    EXPECT_EQ(shader->passes[1].programs[0]->GetStageMask(), 0u); // no stage and still loaded
    // Bits follow the order of the variation elements, 1 then 2; names match without regard to
    // case, and a name the file lacks gives 0.
    EXPECT_EQ(shader->GetVariationBit("enable_shadows"), 1u);
    EXPECT_EQ(shader->GetVariationBit("SKINNING_ENABLED"), 2u);
    EXPECT_EQ(shader->GetVariationBit("INVERT"), 0u);

    Texture* output = Target();
    ProbeEffect* probe = Probe(shader, output);
    probe->selectVariation = true;
    // Index k is the variation bits: bit 1 sets red, bit 2 green, both give yellow.
    const uint32_t expected[] = {Rgba(0, 0, 0), Rgba(255, 0, 0), Rgba(0, 255, 0), Rgba(255, 255, 0)};
    for (uint32_t k = 0; k < 4; ++k)
    {
        probe->variation = k;
        probe->Draw(0.0f);
        EXPECT_EQ(FirstPixel(output), expected[k]) << k << ": " << ColourText(FirstPixel(output));
    }
    // Bits above the file's variations name no program: they are masked off.
    probe->variation = 0xFFFFFFFF;
    // 0xFFFFFFFF keeps bits 1 and 2 only, so it draws as 3, yellow.
    probe->Draw(0.0f);
    EXPECT_EQ(FirstPixel(output), expected[3]) << ColourText(FirstPixel(output));
}

// Every pass compiles the whole file once per variation combination: a file of many
// passes stops at the pass and program limits, with one warning.
TEST_F(EffectTest, PassesStopAtThePassAndProgramLimits)
{
    struct Case
    {
        const char* path;
        uint32_t variations;
        uint32_t passes;
        uint32_t loaded;
    };
    // passes.fx keeps 32 and drops 8; programs.fx has 2^4 = 16 programs per pass, so 256 / 16 = 16
    // passes fit and 4 drop; within.fx needs 3 × 4 = 12 programs and keeps all.
    const Case cases[] = {
        {"passes.fx", 0, 40, EffectMetadata::MaxPasses},
        {"programs.fx", 4, 20, EffectMetadata::MaxPrograms / 16},
        {"within.fx", 2, 3, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        std::string metadata;
        // Variations are named V0, V1, ..., passes p0, p1, ...; each pass gives only a pixel
        // stage.
        for (uint32_t i = 0; i < c.variations; ++i)
            metadata += "<variation>V" + std::to_string(i) + "</variation>";
        metadata += "<passes>";
        for (uint32_t i = 0; i < c.passes; ++i)
            metadata += "<pass name=\"p" + std::to_string(i) + "\" ps=\"ps_main\"/>";
        metadata += "</passes>";
        const std::string source = "/*<metadata>" + metadata + "</metadata>*/\n" +
                                   "float4 ps_main(float4 p : SV_POSITION) : SV_TARGET { return float4(1, 0, 0, 1); }\n";
        LogCapture::Get().Clear();
        Effect* shader = LoadEffect(c.path, source);
        ASSERT_NE(shader, nullptr) << ::testing::PrintToString(Lines(Log::LevelError));
        EXPECT_EQ(shader->passes.GetCount(), c.loaded);
        // The last pass kept is the one at that index, so passes are kept in file order and the
        // tail is dropped.
        EXPECT_STREQ(shader->passes[c.loaded - 1].name.GetText(), ("p" + std::to_string(c.loaded - 1)).c_str());
        const std::vector<std::string> warnings = Lines(Log::LevelWarning);
        // A single warning, only when passes were dropped, counting them.
        if (c.loaded == c.passes)
        {
            EXPECT_TRUE(warnings.empty()) << ::testing::PrintToString(warnings);
        }
        else
        {
            ASSERT_EQ(warnings.size(), 1u) << ::testing::PrintToString(warnings);
            EXPECT_EQ(warnings[0], "[effect] " + std::to_string(c.passes - c.loaded) +
                                       " passes dropped: at most 32 passes and 256 programs (passes x 2^variations) load");
        }
    }
}

TEST_F(EffectTest, UsersOfASharedFileDoNotInheritEachOthersVariation)
{
    Effect* shader = LoadEffect("variations.fx", VariationSource);
    ASSERT_NE(shader, nullptr);
    Texture* first = Target();
    Texture* second = Target();
    ProbeEffect* shadowed = Probe(shader, first);
    ProbeEffect* plain = Probe(shader, second);
    shadowed->selectVariation = true;
    shadowed->variation = shader->GetVariationBit("ENABLE_SHADOWS");

    shadowed->Draw(0.0f);
    // Right after its draw the shared Effect is back at variation 0 and no pass, so the other user
    // starts from there.
    EXPECT_EQ(shader->currentVariation, 0u);
    EXPECT_EQ(shader->currentPass, Effect::NoPass);
    plain->Draw(0.0f);
    EXPECT_EQ(FirstPixel(first), Rgba(255, 0, 0));
    // plain never set a variation and draws black, not shadowed's red.
    EXPECT_EQ(FirstPixel(second), Rgba(0, 0, 0)) << ColourText(FirstPixel(second));
}

TEST_F(EffectTest, ParameterFromTheDescriptionReachesTheScreen)
{
    Archive().entries["graph.fx"] = ColourSource;
    // Registered before the graph loads, so the effect node's type "EffectProbe" can be created.
    demo->RegisterEffectFactory(&g_ProbeFactory);
    // Parameter elements use the plain variable names since the probe's prefix is empty; the
    // resource node feeds the probe's Shader slot and the probe feeds the output.
    const char* const xml = R"(<graph name="probe">
        <node id="1" type="resource" name="shader"><file type="effect" path="graph.fx"/></node>
        <node id="2" type="effect" name="layer"><effect type="EffectProbe">
            <parameter name="v4Colour"><value type="constant"><constant value="0; 0.5; 1; 1"/></value></parameter>
            <parameter name="fScale"><value type="constant"><constant value="0.5"/></value></parameter>
        </effect></node>
        <node id="0" type="output" name="out"><output aspectRatio="1:1"/></node>
        <connection source="1" target="2" slot="Shader"/>
        <connection source="2" target="0" slot="Input"/>
    </graph>)";
    Brivet::Utility::XML::Document document;
    ASSERT_TRUE(document.Load(xml));
    Brivet::Compositing::Graph loadedGraph(demo);
    ASSERT_TRUE(loadedGraph.Load(Brivet::Utility::XML::Node(document.GetHandle()->document_element(), &document)))
        << ::testing::PrintToString(Lines(Log::LevelError));

    demo->system.BeginFrame();
    loadedGraph.Render(Brivet::RenderContext::ForTime(0.0f));
    const std::vector<uint32_t> pixels = ReadPixels(demo->system.GetBackBuffer());
    ASSERT_EQ(pixels.size(), (size_t)WindowWidth * WindowHeight);
    // size/2 + width/2 is the middle pixel of the middle row when the window height is even.
    const uint32_t centre = pixels[pixels.size() / 2 + WindowWidth / 2];
    // v4Colour (0, 0.5, 1, 1) times fScale 0.5 gives (0, 0.25, 0.5, 0.5); 63.75 and 127.5 round to
    // 64 and 128.
    EXPECT_TRUE(SameColour(centre, Rgba(0, 64, 128, 128), 3)) << ColourText(centre);
    EXPECT_TRUE(Lines(Log::LevelError).empty()) << ::testing::PrintToString(Lines(Log::LevelError));
}

TEST_F(EffectTest, LoadFailuresAndTheirLines)
{
    std::string broken = ColourSource;
    broken.replace(broken.find("return c;"), 9, "return undeclaredThing;");
    std::string tooMany = VariationSource;
    // Eight more variation elements inserted before <passes> bring the file to 10, two over the
    // limit of 8.
    for (int i = 0; i < 8; ++i)
        tooMany.replace(tooMany.find("<passes>"), 0, "<variation>EXTRA" + std::to_string(i) + "</variation>");

    struct Case
    {
        const char* path;
        std::string source;
        std::vector<std::string> errors; // leading lines of the log, in order
    };
    // unclosed.fx lacks </metadata>, badxml.fx leaves a pass element open, target.fx gives its
    // render target no format, and the broken.fx row leaves its first line blank because the
    // compiler's own message comes first.
    const std::vector<Case> cases = {
        {"nometa.fx", VertexStage, {"[effect] Metadata tag not found"}},
        {"unclosed.fx", "/* <metadata><passes/> */" + VertexStage, {"[effect] Metadata XML malformed"}},
        {"badxml.fx", "/* <metadata><passes><pass></metadata> */" + VertexStage, {"[effect] Metadata XML malformed"}},
        {"nopasses.fx", "/* <metadata><input>x</input></metadata> */" + VertexStage, {"[effect] No passes found"}},
        {"toomany.fx", tooMany, {"[effect] 10 variations; at most 8 are compiled"}},
        {"broken.fx", broken, {"", "[effect] Shader compile failed", "[effect] Pass 1 invalid"}},
        {"target.fx",
         "/* <metadata><renderTarget name=\"t\" dimensions=\"8*8\"/><passes/></metadata> */" + VertexStage,
         {"[effect] Internal render target creation failed"}},
    };
    for (const Case& c : cases)
    {
        LogCapture::Get().Clear();
        EXPECT_EQ(LoadEffect(c.path, c.source), nullptr) << c.path;
        const std::vector<std::string> errors = Lines(Log::LevelError);
        // Only the leading lines are checked; more may follow.
        ASSERT_GE(errors.size(), c.errors.size()) << c.path << ": " << ::testing::PrintToString(errors);
        for (size_t i = 0; i < c.errors.size(); ++i)
        {
            // An empty expectation matches any line.
            if (!c.errors[i].empty())
            {
                EXPECT_EQ(errors[i], c.errors[i]) << c.path;
            }
        }
    }
    // Failed loads leave nothing in the cache.
    EXPECT_EQ(demo->resourceManager.GetCache().GetCount(), 0u);

    // The stage reports the compiler's own text first.
    LogCapture::Get().Clear();
    EXPECT_EQ(LoadEffect("broken.fx", broken), nullptr);
    const std::vector<std::string> errors = Lines(Log::LevelError);
    ASSERT_FALSE(errors.empty());
    const std::string prefix = "[graphics] Failed to compile pixel shader: ";
    EXPECT_EQ(errors[0].compare(0, prefix.size(), prefix), 0) << errors[0];
    EXPECT_GT(errors[0].size(), prefix.size() + 4) << errors[0]; // the compiler's message follows
    EXPECT_NE(errors[0].find("undeclaredThing"), std::string::npos) << errors[0];

    // A missing file
    LogCapture::Get().Clear();
    // A path missing from the archive fails with exactly one error naming it.
    EXPECT_EQ(demo->GetResource(graph.get(), "effect", "absent.fx", nullptr), nullptr);
    EXPECT_EQ(Lines(Log::LevelError), std::vector<std::string>{"[effect] File not found: 'absent.fx'"});
}

// An author's slip under a metadata comment of many lines: a statement without its ';'. The
// logged compile error names the file's line of the token refused, in both variations.
TEST_F(EffectTest, CompileErrorNamesTheLineOfTheFile)
{
    if (WindowsTest::UsesWinesOwnHlslCompiler())
        GTEST_SKIP() << "Wine's own compiler (BRIVET_HLSL=wine) counts lines in its preprocessor's output; "
                        "the compilers tools/deps.sh builds give the file's lines";
    // The metadata comment takes the first 18 lines; the statement that loses its ';' is on line 44.
    std::string source = ColourSource;
    // Without the ';' after v2Offset.x, the next statement, at column 5 after four spaces, holds
    // the token the compiler refuses.
    const std::string statement = "* v2Offset.x;";
    source.erase(source.find(statement) + statement.size() - 1, 1);
    const size_t refused = source.find("    c.r = c.r");
    // The line is 1 plus the newlines before that statement, so the count follows any edit to
    // ColourSource or VertexStage.
    int line = 1;
    for (size_t i = 0; i < refused; ++i)
        line += source[i] == '\n';

    LogCapture::Get().Clear();
    EXPECT_EQ(LoadEffect("slip.fx", source), nullptr);
    const std::vector<std::string> errors = Lines(Log::LevelError);
    ASSERT_FALSE(errors.empty());
    // "<anonymous>:line:column:" from vkd3d-shader under Wine, "(line,column)" from the system's compiler.
    const std::string vkd3d = ":" + std::to_string(line) + ":5: ";
    const std::string system = "(" + std::to_string(line) + ",";
    // Either compiler's form is accepted, as long as it names that line.
    EXPECT_TRUE(errors[0].find(vkd3d) != std::string::npos || errors[0].find(system) != std::string::npos)
        << "line " << line << ": " << errors[0];
}

TEST_F(EffectTest, EffectIsNotCreatedFromADescription)
{
    // An effect comes only from a file: one asked for without a description is null.
    EXPECT_EQ(demo->resourceManager.CreateDynamic(graph.get(), "effect", nullptr), nullptr);
}

TEST_F(EffectTest, ComputeUpdateWithoutConstantBufferWritesNothing)
{
    Effect* shader = LoadEffect("colour.fx", ColourSource);
    ASSERT_NE(shader, nullptr);
    ProbeEffect* probe = Probe(shader, nullptr);
    Brivet::Graphics::ComputeShader compute(&demo->system); // never compiled: constant buffer 0 is empty
    // Neither call writes into an empty constant buffer: its size stays 0 and its data null.
    probe->state.UpdateCompute(&compute, 0.0f);
    probe->state.BindComputeResources(&compute);
    EXPECT_EQ(compute.GetConstantBuffer()->GetSize(), 0u);
    EXPECT_EQ(compute.GetConstantBuffer()->GetData(), nullptr);
}
